#pragma once
// A manuscript given as a PDF: its printed citation markers (numbers in
// brackets, bracketed labels, superscript digits, author-year citations)
// found in the body paragraphs and resolved to the items of its own
// reference list, the claims made from them, and the citation style that
// dominates the document. Also the reader that opens the PDF (or takes its
// already extracted lines) and feeds the parse.
//
// Offsets named "UTF-16" below are code-unit offsets into the text as ICU
// sees it; every pattern runs on ICU. Patterns and tables are compiled once,
// on first use, and shared read-only. Everything here is a pure function.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "CheckCore/PDFLines/PDFLines.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/PaperText.h"
#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"
#include "QuorlatSupport/Regex.h"
#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Model/ReferenceItem.h"

namespace CheckCore {

struct PDFManuscript {
    PDFManuscript() = delete;

    enum class Style { numeric, superscript, authorYear };

    // One marker as reported in the parse result.
    struct Marker {
        std::int64_t page = 0;
        std::string text;  // as printed; a narrative marker includes its author phrase
        Style style = Style::numeric;
        std::vector<std::string> keys;        // unique, in order of first mention
        std::vector<std::string> unresolved;  // parts no item matched
        bool narrative = false;

        bool operator==(const Marker&) const = default;
        std::size_t hash() const;
    };

    // A marker as found in one paragraph.
    struct Found {
        std::int32_t start = 0;  // UTF-16 range in the paragraph text
        std::int32_t end = 0;
        Style style = Style::numeric;
        std::vector<CitedWork> works;
        std::vector<std::string> unresolved;
        bool narrative = false;
    };

    using Year = std::pair<std::int64_t, std::optional<char>>;

    // The matching keys of one reference item.
    struct ItemKeys {
        std::string key;
        std::optional<std::int64_t> number;  // "[12]" gives 12
        std::vector<std::string> authorWords;
        std::vector<Year> years;
        std::int64_t authorCount = 1;

        explicit ItemKeys(const ReferenceHealth::ReferenceItem& item);
    };

    struct Result {
        Manuscript manuscript;
        std::vector<ReferenceHealth::ReferenceItem> references;
        std::vector<Marker> markers;
        std::optional<Style> style;

        // Cited works' missing data filled from the records the health run found.
        Result enriched(const ReferenceHealth::HealthReport& report) const;
    };

    using NumberKeys = std::unordered_map<std::int64_t, std::string>;
    using LabelKeys = std::unordered_map<std::string, std::string>;

    // --- Patterns and tables ------------------------------------------------

    static const QuorlatSupport::Regex& numericPattern();
    static const QuorlatSupport::Regex& alphaKeyPattern();
    static const QuorlatSupport::Regex& superscriptPattern();
    static const QuorlatSupport::Regex& narrativePattern();
    static const QuorlatSupport::Regex& parentheticalPattern();
    // One item of a parenthetical citation; a year may span a range
    // ("Landau and Lifshitz, 1980–1981"), cited by its first year.
    static const QuorlatSupport::Regex& parentheticalItemPattern();
    // Author-year citations in square brackets, as some publishers set them.
    static const QuorlatSupport::Regex& bracketedAuthorYearPattern();
    static const QuorlatSupport::Regex& yearPattern();
    static const QuorlatSupport::Regex& authorAtEndPattern();
    static const QuorlatSupport::Regex& listItemPattern();
    static bool isUnitWord(const icu::UnicodeString& word);
    static bool isNameParticle(std::string_view token);

    // --- Markers ------------------------------------------------------------

    static std::vector<Found> findMarkers(const std::string& text, const std::vector<ItemKeys>& items,
                                          const NumberKeys& byNumber, const LabelKeys& byLabel, bool superscripts);
    // The numbers of a marker body; empty when it is not well formed.
    static std::vector<std::int64_t> numbers(const icu::UnicodeString& body);
    static std::vector<std::string> uniqued(const std::vector<std::string>& strings);
    static icu::UnicodeString plainDigits(const icu::UnicodeString& text);
    static icu::UnicodeString digitsBefore(const icu::UnicodeString& text, std::int32_t offset);
    static icu::UnicodeString lettersBefore(const icu::UnicodeString& text, std::int32_t offset);

    // --- Reference keys and author-year matching ----------------------------

    static std::vector<Year> years(const icu::UnicodeString& text);
    static std::vector<Year> years(std::string_view text);
    static std::pair<std::vector<std::string>, bool> surnames(std::string_view phrase);
    struct Phrase {
        std::int32_t start = 0;  // UTF-16
        std::int32_t length = 0;
        std::vector<std::string> surnames;
    };
    static std::optional<Phrase> authorPhrase(std::int32_t before, const icu::UnicodeString& text);
    static bool names(const std::vector<std::string>& surnames, const ItemKeys& item);
    static bool namesContain(const std::vector<std::string>& tokens, const std::string& surname,
                             std::optional<std::size_t> limit = std::nullopt);
    static std::optional<std::string> resolveAuthorYear(const std::vector<std::string>& surnames, bool etAl,
                                                        std::int64_t year, std::optional<char> suffix,
                                                        const std::vector<ItemKeys>& items);
    static bool looksLikeAuthors(std::string_view text);
    // What an author word equal to the cited surname adds to a candidate's
    // score over one that only ends in it.
    static constexpr std::int64_t exactNameBonus = 5;

    // --- Parse and enrichment -----------------------------------------------

    static Result parse(const std::string& name, const std::vector<Paragraph>& paragraphs,
                        const std::vector<ReferenceHealth::ReferenceItem>& referenceTexts);
    // Paragraphs broken at a page or column end joined again. A body
    // paragraph that opens with a lower-case word and cannot go on the one
    // just before it goes on the last prose paragraph before that when this
    // one goes on, over at most `maxSkippedPieces` pieces between them that
    // are no prose (figure labels and axis ticks read as footnotes,
    // displayed formulas), which stay where they are.
    static std::vector<Paragraph> mergedParagraphs(const std::vector<Paragraph>& paragraphs);
    static constexpr std::size_t maxSkippedPieces = 12;
    static std::vector<Paragraph> splitAtListItems(const Paragraph& paragraph);
    static bool isNotProse(std::string_view text);
    static bool hasOpenBracket(std::string_view text);
    static std::string replacingLigatures(std::string_view text);
    static Reference reference(const ReferenceHealth::ReferenceItem& item);
    static CitedWork enrichedWork(const CitedWork& work,
                                  const std::unordered_map<std::string, ReferenceHealth::ItemHealth>& health);
};

// Reading a PDF manuscript from extracted lines, and why it cannot be read.
struct PDFManuscriptLines {
    PDFManuscriptLines() = delete;

    enum class Failure { cannotOpen, encrypted, noTextLayer };

    // Throws QuorlatSupport::Error<Failure>.
    static PDFManuscript::Result read(const PDFLines& lines, const std::string& name, std::int64_t maxPages,
                                      PaperText::Source source);
};

using QuorlatSupport::caseName;

// Reading a PDF manuscript file; throws QuorlatSupport::Error<PDFManuscriptLines::Failure>.
struct PDFManuscriptReader {
    PDFManuscriptReader() = delete;
    static PDFManuscript::Result read(const std::string& path, std::int64_t maxPages);
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::PDFManuscript::Style> {
    using S = CheckCore::PDFManuscript::Style;
    static constexpr std::array<std::pair<S, std::string_view>, 3> table{{
        {S::numeric, "numeric"},
        {S::superscript, "superscript"},
        {S::authorYear, "author_year"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::PDFManuscriptLines::Failure> {
    using V = CheckCore::PDFManuscriptLines::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 3> table{{
        {V::cannotOpen, "cannotOpen"},
        {V::encrypted, "encrypted"},
        {V::noTextLayer, "noTextLayer"},
    }};
};
