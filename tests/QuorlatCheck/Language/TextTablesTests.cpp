// Every interface language's table holds every English key, with the same
// placeholders: a bare key or a garbled text must never reach a user.
// scripts/texts-missing lists what a table lacks.

#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatSupport/Json.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

using namespace QuorlatCheck;

namespace {

// One placeholder: the argument it takes (from 1) and the kind of value.
struct Placeholder {
    std::size_t argument;
    char kind;  // 't' text, 'i' integer, 'u' unsigned, 'x' hexadecimal or octal, 'f' floating point
    auto operator<=>(const Placeholder&) const = default;
};

std::vector<Placeholder> placeholders(std::string_view text) {
    std::vector<Placeholder> found;
    std::size_t next = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == '%') {
            i = j;
            continue;
        }
        std::size_t k = j;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
        std::optional<std::size_t> position;
        if (k > j && k < text.size() && text[k] == '$') {
            position = std::stoul(std::string(text.substr(j, k - j)));
            j = k + 1;
        }
        while (j < text.size() && std::string_view("-+ 0#'").find(text[j]) != std::string_view::npos) ++j;
        while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
        while (j < text.size() && std::string_view("hlqLzjt").find(text[j]) != std::string_view::npos) ++j;
        if (j >= text.size()) break;
        char kind = '?';
        switch (text[j]) {
            case '@':
            case 's': kind = 't'; break;
            case 'd':
            case 'i': kind = 'i'; break;
            case 'u': kind = 'u'; break;
            case 'x':
            case 'X':
            case 'o': kind = 'x'; break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G': kind = 'f'; break;
            default: break;
        }
        found.push_back({position.value_or(next++), kind});
        i = j;
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string describe(const std::vector<Placeholder>& list) {
    std::string out;
    for (const Placeholder& p : list) out += "%" + std::to_string(p.argument) + "$" + p.kind + " ";
    return out;
}

std::map<std::string, std::string> strictTable(std::string_view code) {
    const std::string_view bytes = UILanguage::tableFile(code);
    if (bytes.empty()) ADD_FAILURE() << code << ".json is not compiled in";
    std::map<std::string, std::string> table;
    const std::optional<QuorlatSupport::Json> json = QuorlatSupport::tryParseJson(bytes);
    if (!json || !json->is_object()) {
        ADD_FAILURE() << code << ".json is not a JSON object";
        return table;
    }
    for (const auto& [key, value] : json->items()) {
        if (!value.is_string()) {
            ADD_FAILURE() << code << ".json: \"" << key << "\" is not a text";
            continue;
        }
        table[key] = value.get<std::string>();
    }
    return table;
}

}  // namespace

TEST(TextTables, PlaceholdersAreReadByArgumentAndKind) {
    EXPECT_EQ(placeholders("%lld of %lld"), (std::vector<Placeholder>{{1, 'i'}, {2, 'i'}}));
    EXPECT_EQ(placeholders("%2$lld / %1$lld"), (std::vector<Placeholder>{{1, 'i'}, {2, 'i'}}));
    EXPECT_EQ(placeholders("“%@” at 100%% %.1f"), (std::vector<Placeholder>{{1, 't'}, {2, 'f'}}));
    EXPECT_NE(placeholders("%lld of %lld"), placeholders("%lld of %@"));
    EXPECT_NE(placeholders("%lld of %lld"), placeholders("%lld"));
}

TEST(TextTables, EveryLanguageHasEveryEnglishKeyWithItsPlaceholders) {
    const std::map<std::string, std::string> english = strictTable("en");
    ASSERT_GT(english.size(), 50u);
    for (AppLanguage language : AppLanguage::allCases()) {
        SCOPED_TRACE(language.code());
        const std::map<std::string, std::string> table = strictTable(language.code());
        for (const auto& [key, text] : english) {
            const auto found = table.find(key);
            if (found == table.end()) {
                ADD_FAILURE() << "lacks \"" << key << "\"";
                continue;
            }
            EXPECT_FALSE(found->second.empty()) << key;
            EXPECT_EQ(describe(placeholders(found->second)), describe(placeholders(text)))
                << key << ": \"" << found->second << "\"";
        }
        for (const auto& [key, text] : table) EXPECT_TRUE(english.contains(key)) << "has no English \"" << key << "\"";
    }
}

TEST(TextTables, TheFolderHoldsATableForEachLanguageAndNoOther) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(QUORLAT_SOURCE_DIR "/QuorlatCheck/App/Texts"))
        files.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (AppLanguage language : AppLanguage::allCases()) expected.insert(std::string(language.code()) + ".json");
    EXPECT_EQ(files, expected);
}
