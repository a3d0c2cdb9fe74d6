#pragma once
// The one tokenizer of the checking core. Retrieval scores, stored claim
// hashes, carry-over of claims between runs and the highlighter all depend
// on its exact output, so every rule here is part of a stored contract.
//
// fold()  : NFKC, then case, diacritic and width folding, then soft hyphens
//           removed.
// words() : tokens in text order (hyphenated compounds give their parts and
//           the joined form; CJK runs give overlapping bigrams).
// terms() : words() without stop words and single non-CJK characters,
//           each passed through stem().
//
// Everything is pure and may run on many threads at once; the constant
// tables are built once, on first use, with thread-safe initialisation.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace CheckCore {

struct Tokenizer {
    Tokenizer() = delete;

    // Heterogeneous lookup, so a std::string_view can be looked up without
    // building a string.
    struct WordHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using WordSet = std::unordered_set<std::string, WordHash, std::equal_to<>>;

    // One character (extended grapheme cluster) of a text with the classes
    // the tokenizer and the number scanner use.
    struct Character {
        std::string_view text;  // the cluster's bytes, a view into the text
        bool letter = false;    // first scalar is Alphabetic
        bool numeric = false;   // first scalar has a Numeric_Type (digits, "万", ...)
        bool cjk = false;       // some scalar lies in the CJK ranges
        // A single scalar from "0" to "9".
        bool isDigit() const noexcept { return text.size() == 1 && text[0] >= '0' && text[0] <= '9'; }
    };

    // The normalised form of a text. Malformed UTF-8 is replaced by U+FFFD.
    static std::string fold(std::string_view text);

    // Tokens of the folded text, in order, duplicates kept.
    static std::vector<std::string> words(std::string_view text);

    // Stemmed index terms of the folded text, in order, duplicates kept.
    static std::vector<std::string> terms(std::string_view text);

    // The light English suffix stem of one token.
    static std::string stem(std::string_view token);

    // The fixed stop-word set (192 lower-case words).
    static const WordSet& stopWords();
    static bool isStopWord(std::string_view token);

    // Character classes of one character (extended grapheme cluster).
    static bool isCJK(std::string_view character);
    static bool isLetter(std::string_view character);
    static bool isNumeric(std::string_view character);
    // Scalar-level forms of the same classes.
    static bool isCJKScalar(char32_t scalar) noexcept;
    static bool isLetterScalar(char32_t scalar) noexcept;
    static bool isNumericScalar(char32_t scalar) noexcept;

    // The characters of a text (no folding), as views into it. Malformed
    // UTF-8 bytes count as U+FFFD characters. The text must outlive the
    // result.
    static std::vector<Character> characters(std::string_view text);

    // The same characters one at a time, for scanners that need only a
    // short window of them. The text must outlive the reader.
    class CharacterReader {
    public:
        explicit CharacterReader(std::string_view text);
        ~CharacterReader();
        CharacterReader(const CharacterReader&) = delete;
        CharacterReader& operator=(const CharacterReader&) = delete;
        // The next character; false at the end of the text.
        bool next(Character& character);

    private:
        struct State;
        std::unique_ptr<State> state_;
    };
};

}  // namespace CheckCore
