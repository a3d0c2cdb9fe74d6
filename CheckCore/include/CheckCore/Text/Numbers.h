#pragma once
// Number mentions in prose and the agreement between a number stated in a
// claim and a number found in a source passage.
//
// The scanner reads the folded text (Tokenizer::fold) character by
// character: thousands separators, decimal points, E notation, flattened and
// typed powers of ten, percent signs and words, multiplier words and
// abbreviations, Chinese and Japanese multipliers. Digits that belong to
// names, codes and units written without a space (COVID-19, IL-6, H2O, 5th,
// 10mg) yield nothing. No mention ever carries a non-finite value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace CheckCore {

struct NumberMention {
    double value = 0;           // after exponents and multipliers; 45 for 45%
    bool percent = false;       // written with "%" or a percent word
    std::int64_t decimals = 0;  // digits after the decimal point, adjusted for exponents; never negative
    std::string raw;            // the mention's text in the folded text, with suffixes
    bool yearLike = false;      // derived: see isYearLike

    NumberMention() = default;
    // Derives yearLike from the other fields.
    NumberMention(double value, bool percent, std::int64_t decimals, std::string raw);

    // Not a percentage, no decimals, an integer from 1900 to 2100.
    static bool isYearLike(double value, bool percent, std::int64_t decimals) noexcept;

    bool operator==(const NumberMention& other) const;
    bool operator!=(const NumberMention& other) const { return !(*this == other); }
    std::size_t hash() const;
};

struct Numbers {
    Numbers() = delete;

    // Every number mentioned in the text, in order of occurrence.
    static std::vector<NumberMention> mentions(std::string_view text);
    // mentions() of a text already folded (the result of Tokenizer::fold()).
    static std::vector<NumberMention> foldedMentions(std::string_view folded);

    // Whether a candidate's number agrees with the stated (claim's) number.
    // Not symmetric: `stated` first.
    static bool matches(const NumberMention& stated, const NumberMention& candidate);

    // Significant figures shown by a mention's raw text; at least 1.
    static std::int64_t significantFigures(std::string_view raw);
};

}  // namespace CheckCore

template <>
struct std::hash<CheckCore::NumberMention> {
    std::size_t operator()(const CheckCore::NumberMention& m) const { return m.hash(); }
};
