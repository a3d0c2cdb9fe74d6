#pragma once
// Similarity measures between reference texts: character-level ratios,
// title similarity over main-title and subtitle variants, word-list
// coverage and word abbreviation. All results lie between 0 and 1; every
// function is pure and may run on any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ReferenceHealth::Similarity {

// Separators between a title and its subtitle, tried in this order.
const std::vector<std::string>& subtitleSeparators();

// 1 - Levenshtein distance / longer length, over characters (canonically
// equivalent characters are equal). Two empty texts give 1.
double levenshteinRatio(std::string_view a, std::string_view b);
// The title key of the title's main part, before its subtitle.
std::string mainTitle(std::string_view title);
// 0.92 when the shorter title key (at least four words, at least 60% of
// the longer's length) begins the longer one; 0 otherwise.
double prefixScore(std::string_view a, std::string_view b);
// The similarity of a reference's title and a candidate record's title
// (with its optional separate subtitle), best over several variants.
double title(std::string_view reference, std::string_view candidate,
             const std::optional<std::string_view>& theirSubtitle = std::nullopt);

struct Coverage {
    double score = 0;                  // 0 to 1
    std::optional<std::size_t> start;  // index in `in` of the first matched word
    bool operator==(const Coverage&) const = default;
};
// How far the words of `of` are contained in `in`, and where.
Coverage coverage(const std::vector<std::string>& of, const std::vector<std::string>& in);

// True when `shortWord` abbreviates `fullWord`: same first character,
// shorter, and its characters occur in order ("rev" of "review").
bool abbreviatesWord(std::string_view shortWord, std::string_view fullWord);

}  // namespace ReferenceHealth::Similarity
