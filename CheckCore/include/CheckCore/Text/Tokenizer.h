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

    // The normalised form of a text. Malformed UTF-8 is replaced by U+FFFD.
    static std::string fold(std::string_view text);

    // Tokens of the folded text, in order, duplicates kept.
    static std::vector<std::string> words(std::string_view text);

    // Stemmed index terms of the folded text, in order, duplicates kept.
    static std::vector<std::string> terms(std::string_view text);
    // terms() of a text already folded (the result of fold()), for callers
    // that need the folded text for more than its terms.
    static std::vector<std::string> foldedTerms(std::string_view folded);

    // The light English suffix stem of one token.
    static std::string stem(std::string_view token);

    // The fixed stop-word set (192 lower-case words).
    static const WordSet& stopWords();
    static bool isStopWord(std::string_view token);
};

}  // namespace CheckCore
