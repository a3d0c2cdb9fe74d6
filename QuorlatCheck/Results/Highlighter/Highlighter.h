#pragma once
// Marks, in one text, the words, CJK pieces and numbers it shares with a
// second text: a cited sentence against the passage beside it, and the
// passage against the sentence. Matching goes through the core's tokenizer
// (terms and folding) and number scanner, and the text is cut with the same
// character classes they use, so a mark never disagrees with a term.
//
// Ranges count user-perceived characters (grapheme clusters) of the text as
// given, never of a folded copy; utf16Bounds() turns them into UTF-16
// offsets for a text widget. Everything is pure and thread-safe.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/Text/Numbers.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Json.h"

namespace QuorlatCheck {

struct Highlighter {
    Highlighter() = delete;

    // Characters [lower, upper) of the highlighted text.
    struct Range {
        std::size_t lower = 0;
        std::size_t upper = 0;
        bool operator==(const Range&) const = default;
    };

    struct Token {
        Range range;
        bool isNumber = false;
        bool isCJK = false;  // a run of CJK characters
        bool operator==(const Token&) const = default;
    };

    struct Marks {
        std::vector<Range> terms;           // words and CJK pieces the other text holds
        std::vector<Range> numbers;         // numbers that agree with the other text's
        std::vector<Range> missingNumbers;  // the sentence's numbers the passage lacks
        bool operator==(const Marks&) const = default;
        // {"missingNumbers": [[lower, upper], ...], "numbers": [...], "terms": [...]}
        QuorlatSupport::Json toJSON() const;
    };

    // The marks of a cited sentence against the passage shown beside it.
    static Marks sentence(std::string_view sentence, std::string_view passage);
    // The marks of a passage against the cited sentence; missingNumbers is
    // always empty.
    static Marks passage(std::string_view passage, std::string_view sentence);

    // A character (one grapheme cluster, UTF-8) with a scalar in kana, CJK
    // ideographs (Extension A, unified, compatibility) or Hangul syllables.
    static bool isCJK(std::string_view character);
    // The text cut into CJK runs, numbers (with their inner "." and "," and
    // a "%" right after them) and words; everything else is skipped.
    static std::vector<Token> tokens(std::string_view text);
    // The pieces of one CJK run found in `terms`: the character itself for
    // a run of one, else the adjacent pairs, merged.
    static std::vector<Range> cjkMatches(std::string_view text, Range range,
                                         const CheckCore::Tokenizer::WordSet& terms);
    // Sorted by start, overlapping or touching ranges joined.
    static std::vector<Range> merged(std::vector<Range> ranges);

    // The UTF-16 offset of each character boundary of the text: one more
    // entry than the text has characters; character range [a, b) is UTF-16
    // range [bounds[a], bounds[b]).
    static std::vector<std::size_t> utf16Bounds(std::string_view text);
};

}  // namespace QuorlatCheck
