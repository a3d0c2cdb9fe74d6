#pragma once
// One reference as printed in a reference list, read without any service:
// its list label, the DOIs and years it contains, a guess at its title and
// a guess at its first author's family name.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorlatSupport/Regex.h"

namespace ReferenceHealth {

struct RawReference {
    std::optional<std::string> label;  // "12", "3a", "Alp+20" (no brackets)
    std::string text;                  // accents joined, blanks collapsed, label removed
    std::vector<std::string> dois;
    std::vector<int> years;
    std::optional<std::string> titleGuess;
    std::optional<std::string> firstAuthorGuess;

    RawReference() = default;
    // Parses one reference text. Never fails.
    explicit RawReference(std::string_view referenceText);

    bool operator==(const RawReference& other) const;
    std::size_t hash() const;

    // --- Label and first author ---------------------------------------

    struct LabelSplit {
        std::optional<std::string> label;
        std::string rest;
    };
    // The list label at the start ("[12]", "(3)", "7.", "12 A..."); a bare
    // number of 1500 or more is taken for a year and is no label.
    static LabelSplit splitLabel(std::string_view text);
    // The family name of the first author, read from the first words.
    static std::optional<std::string> guessFirstAuthor(std::string_view text);

    // --- Title guess ----------------------------------------------------

    // The guessed title, venue tail and trailing year removed.
    static std::optional<std::string> guessTitle(std::string_view text);
    // The raw title candidate: quoted, after a year anchor, or a segment.
    static std::optional<std::string> titleCandidate(std::string_view text);
    // Sentence-like segments, not cut at initials or abbreviations.
    static std::vector<std::string> segments(std::string_view text);
    // True when the text reads as a list of names (few lower-case words).
    static bool looksLikeNames(std::string_view text);
    // True when a segment reads as a title rather than a venue, a list of
    // initials or numbers.
    static bool isTitleLike(std::string_view text);

    // --- Constants --------------------------------------------------------

    static const QuorlatSupport::Regex& labelPattern();
    static const QuorlatSupport::Regex& quotedTitlePattern();
    static const QuorlatSupport::Regex& parenthesizedYearPattern();
    static const QuorlatSupport::Regex& punctuatedYearPattern();
    static const QuorlatSupport::Regex& authorPrefixPattern();
    static const QuorlatSupport::Regex& venueTailPattern();
    static const QuorlatSupport::Regex& trailingYearPattern();
    static const std::vector<std::string>& nameListWords();
    static const std::vector<std::string>& abbreviations();
    static const std::vector<std::string>& venuePrefixes();
    // Space . , ; : “ ” " ' : trimmed from both ends of a title.
    static constexpr std::u16string_view titleTrimCharacters = u" .,;:\u201C\u201D\"'";
};

}  // namespace ReferenceHealth
