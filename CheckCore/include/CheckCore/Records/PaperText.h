#pragma once
// A cited paper's full text as every text source delivers it: typed
// paragraphs with pages and sections, where the text came from and, when
// the paper could not be read, why.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct Paragraph {
    enum class Kind { body, heading, caption, footnote, table, reference, other, highlight };

    std::int64_t index = 0;  // number within the paper text, in reading order
    std::int64_t page = 0;
    Kind kind = Kind::body;
    std::string text;
    std::optional<std::string> section;  // heading of the paragraph's section

    // The paragraphs that are searched, in the order given: every kind but
    // headings and reference-list entries, with non-empty text (blanks
    // count as text).
    static std::vector<Paragraph> searchable(const std::vector<Paragraph>& paragraphs);

    bool operator==(const Paragraph& other) const;
    std::size_t hash() const;
};

struct PaperText {
    enum class Source { quorlat, pdfkit, pdfium, given };

    Source source = Source::given;
    std::int64_t pageCount = 0;
    std::vector<Paragraph> paragraphs;      // in reading order
    std::optional<std::string> unreadable;  // reason code when the paper could not be read

    // Paragraph::searchable of the paragraphs: what retrieval indexes.
    std::vector<Paragraph> evidenceParagraphs() const;
};

std::size_t hashValue(Paragraph::Kind kind) noexcept;
std::size_t hashValue(PaperText::Source source) noexcept;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::Paragraph::Kind> {
    using K = CheckCore::Paragraph::Kind;
    static constexpr std::array<std::pair<K, std::string_view>, 8> table{{
        {K::body, "body"},
        {K::heading, "heading"},
        {K::caption, "caption"},
        {K::footnote, "footnote"},
        {K::table, "table"},
        {K::reference, "reference"},
        {K::other, "other"},
        {K::highlight, "highlight"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::PaperText::Source> {
    using S = CheckCore::PaperText::Source;
    static constexpr std::array<std::pair<S, std::string_view>, 4> table{{
        {S::quorlat, "quorlat"},
        {S::pdfkit, "pdfkit"},
        {S::pdfium, "pdfium"},
        {S::given, "given"},
    }};
};
