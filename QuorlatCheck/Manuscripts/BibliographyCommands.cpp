/*
 * Collects bibliography file names from LaTeX texts by matching two ICU regular expressions and
 * splitting each captured argument at commas. names converts every text to UTF-16 once, then runs
 * each pattern in turn over all texts, and appendNames appends the trimmed pieces of each match's
 * first group.
 */
#include "QuorlatCheck/Manuscripts/BibliographyCommands.h"

#include <unicode/regex.h>

#include "QuorlatSupport/Regex.h"
#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck {

namespace {

// The names of every match's first group in one text.
void appendNames(const QuorlatSupport::Regex& pattern, const icu::UnicodeString& text,
                 std::vector<std::string>& names) {
    // An invalid pattern or a missing matcher adds nothing.
    if (!pattern.valid()) return;
    std::unique_ptr<icu::RegexMatcher> matcher = pattern.matcher(text);
    if (!matcher) return;
    UErrorCode status = U_ZERO_ERROR;
    // A failing status ends the search; names already appended stay.
    while (matcher->find(status) && U_SUCCESS(status)) {
        const icu::UnicodeString group = matcher->group(1, status);
        if (U_FAILURE(status)) return;
        const std::string argument = QuorlatSupport::toUTF8(group);
        std::size_t start = 0;
        // Looping while start <= size also visits the piece after a trailing comma; empty pieces
        // are dropped, so "a,,b," gives a and b.
        while (start <= argument.size()) {
            std::size_t end = argument.find(',', start);
            if (end == std::string::npos) end = argument.size();
            const std::string_view name =
                QuorlatSupport::trimmingSpacesAndTabs(std::string_view(argument).substr(start, end - start));
            if (!name.empty()) names.emplace_back(name);
            start = end + 1;
        }
    }
}

}  // namespace

std::vector<std::string> BibliographyCommands::names(const std::vector<std::string_view>& texts) {
    static const QuorlatSupport::Regex bibliography(R"(\\bibliography\s*\{([^}]*)\})");
    static const QuorlatSupport::Regex addBibResource(R"(\\addbibresource(?:\[[^\]]*\])?\s*\{([^}]*)\})");
    std::vector<icu::UnicodeString> unicode;
    unicode.reserve(texts.size());
    for (std::string_view text : texts) unicode.push_back(QuorlatSupport::toUnicode(text));
    std::vector<std::string> names;
    // Patterns form the outer loop, so all \bibliography names come before any \addbibresource
    // name.
    for (const QuorlatSupport::Regex* pattern : {&bibliography, &addBibResource})
        for (const icu::UnicodeString& text : unicode) appendNames(*pattern, text, names);
    return names;
}

}  // namespace QuorlatCheck
