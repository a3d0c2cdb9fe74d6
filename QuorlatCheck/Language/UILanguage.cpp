/*
 * Keeps the process's one interface-language state behind a mutex and loads each language's text
 * table from JSON compiled into the application. tableFor parses each table at most once per
 * language and falls back to English. State::make picks the formatting locale from the platform's
 * locales. replace swaps a whole new state in, while language, table and locale each copy one
 * field out under the lock.
 */
#include "QuorlatCheck/Language/UILanguage.h"

#include <algorithm>
#include <array>
#include <optional>

#include "QuorlatSupport/Json.h"

namespace QuorlatCheck {

// Generated from App/Texts/*.json (cmake/EmbedTexts.cmake).
std::string_view embeddedAppText(std::string_view fileName);

namespace {

std::shared_ptr<const TextTable> parseTable(std::string_view bytes) {
    auto table = std::make_shared<TextTable>();
    // A table that is not a JSON object of texts is a build mistake the
    // tests catch; at run time it only means every key shows as itself.
    std::optional<QuorlatSupport::Json> json = QuorlatSupport::tryParseJson(bytes);
    // JSON that is not an object, and values that are not strings, are skipped, leaving an empty
    // or partial table.
    if (json && json->is_object())
        for (auto& [key, value] : json->items())
            if (value.is_string()) table->emplace(key, value.get<std::string>());
    return table;
}

struct Shared {
    std::mutex lock;
    UILanguage::State state;
};

Shared& shared() {
    // Allocated and never deleted, so the state is never destroyed and stays usable during exit.
    static Shared* instance = [] {
        auto* made = new Shared;
        // The state starts in English with its table, so table() is never null before the first
        // replace.
        made->state.table = UILanguage::tableFor(AppLanguage::Case::en);
        return made;
    }();
    return *instance;
}

std::string tag(std::string identifier) {
    // Example: "de_CH.UTF-8" becomes "de-CH"; a name with neither dot nor at-sign, such as "C", is
    // kept whole.
    std::replace(identifier.begin(), identifier.end(), '_', '-');
    // "de-CH.UTF-8" and "de-CH@euro" name their locale before the dot or at-sign.
    identifier = identifier.substr(0, identifier.find_first_of(".@"));
    return identifier;
}

}  // namespace

std::string_view UILanguage::tableFile(std::string_view code) { return embeddedAppText(std::string(code) + ".json"); }

std::shared_ptr<const TextTable> UILanguage::tableFor(AppLanguage language) {
    static std::array<std::once_flag, AppLanguage::count> once;
    static std::array<std::shared_ptr<const TextTable>, AppLanguage::count> tables;
    const auto index = static_cast<std::size_t>(language.value());
    // call_once per language parses each table once even with concurrent callers; a language with
    // no file leaves its slot null.
    std::call_once(once[index], [&] {
        const std::string_view bytes = tableFile(language.code());
        if (!bytes.empty()) tables[index] = parseTable(bytes);
    });
    if (tables[index]) return tables[index];
    // A missing table falls back to English, and a missing English table to a new empty table on
    // each call, so the recursion stops after one step.
    return language == AppLanguage::Case::en ? std::make_shared<const TextTable>() : tableFor(AppLanguage::Case::en);
}

UILanguage::State UILanguage::State::make(AppLanguage language, bool preferringCurrentLocale,
                                          const Platform& platform) {
    State state;
    state.language = language;
    state.table = tableFor(language);
    state.locale = std::string(language.code());
    if (preferringCurrentLocale && AppLanguage::fromIdentifier(platform.currentLocale) == language) {
        state.locale = tag(platform.currentLocale);
        return state;
    }
    for (const std::string& preferred : platform.preferredLanguages)
        if (AppLanguage::fromIdentifier(preferred) == language) {
            state.locale = tag(preferred);
            break;
        }
    return state;
}

AppLanguage UILanguage::language() {
    Shared& s = shared();
    std::lock_guard hold(s.lock);
    return s.state.language;
}

std::shared_ptr<const TextTable> UILanguage::table() {
    Shared& s = shared();
    std::lock_guard hold(s.lock);
    return s.state.table;
}

std::string UILanguage::locale() {
    Shared& s = shared();
    std::lock_guard hold(s.lock);
    return s.state.locale;
}

void UILanguage::replace(State state) {
    // A state without a table gets its language's table, so the shared table is never null.
    if (!state.table) state.table = tableFor(state.language);
    Shared& s = shared();
    std::lock_guard hold(s.lock);
    // After the swap `state` holds the old state; it is destroyed with the parameter, after the
    // lock_guard has released the lock.
    std::swap(s.state, state);
    // The old state is released after the lock.
}

}  // namespace QuorlatCheck
