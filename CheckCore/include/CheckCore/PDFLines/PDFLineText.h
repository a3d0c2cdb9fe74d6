#pragma once
// From positioned PDF lines to the typed paragraphs of a paper text: line
// text with superscript numbers, the text-layer test, page furniture removal
// (running headers and footers, page numbers, arXiv stamps), the body font
// size, and paragraph assembly (kinds of lines, grouping by size, spacing,
// indentation and sentence ends, hyphenation, tables, the reference section
// and the current section heading). Also cuts the lines into positioned
// fragments for the reference-list splitter. Pure functions, apart from the
// collector that gathers lines page by page.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CheckCore/PDFLines/PDFLines.h"
#include "CheckCore/PDFLines/TextFragment.h"
#include "CheckCore/Records/PaperText.h"

namespace CheckCore {

struct PDFLineText {
    PDFLineText() = delete;

    // One line of the paragraph pipeline: trimmed, never empty text.
    struct Line {
        std::int64_t page = 0;  // 1-based
        std::string text;
        PDFLines::Box box;
        double size = 0;
    };

    using PageHeights = std::map<std::int64_t, double>;

    // Headings that open the reference section (compared lower-cased).
    static constexpr std::array<std::string_view, 6> referenceHeadings{"references", "bibliography", "literature cited",
                                                                       "reference",  "参考文献",     "works cited"};
    // Headings that begin with one of these end the reference section.
    static constexpr std::array<std::string_view, 5> endOfReferencesPrefixes{"appendix", "supplementary", "a ", "a. ",
                                                                             "appendices"};
    static constexpr std::string_view headingNumberPattern =
        "^((\\d+(\\.\\d+)*\\.?)|([IVX]+\\.)|([A-H]\\.?))\\s+\\p{Lu}";
    static constexpr std::string_view captionPattern = "^(Figure|Fig\\.|Table|Tab\\.|Scheme|Algorithm)\\s*[A-Z]?\\d+";

    // The line's text with small numeric runs (superscript citation
    // numbers) turned into superscript characters.
    static std::string lineText(const std::vector<PDFLines::Run>& runs);

    // The paper text of a lines value (pages 1 to min(maxPages, pageCount)).
    static PaperText paperText(const PDFLines& lines, PaperText::Source source, std::int64_t maxPages, bool usesRuns);

    // The shared tail of every entry point: text-layer test, furniture
    // removal, body size and paragraph assembly.
    static PaperText paperText(const std::vector<Line>& lines, const PageHeights& pageHeights,
                               std::int64_t totalCharacters, std::int64_t pagesRead, PaperText::Source source,
                               std::int64_t pageCount);

    // Gathers the lines of the pipeline page by page, as every entry point
    // does: texts trimmed, empty lines dropped, a line dropped when its page
    // already kept the same text less than 2 points away in both directions
    // (text drawn twice), characters counted.
    class LineCollector {
    public:
        // Starts a page of the given crop-box height; later lines belong to it.
        void startPage(std::int64_t page, double height);
        void add(std::string_view text, const PDFLines::Box& box, double size);
        // The shared tail over the gathered lines.
        PaperText paperText(std::int64_t pagesRead, PaperText::Source source, std::int64_t pageCount) const;

    private:
        std::vector<Line> lines_;
        PageHeights heights_;
        std::int64_t totalCharacters_ = 0;
        std::int64_t page_ = 0;
        // Kept lines of the current page by text, for the duplicate test.
        std::unordered_map<std::string, std::vector<PDFLines::Box>> kept_;
    };

    // Positioned fragments and page sizes for the reference-list splitter.
    // A list label set as a small raised number glued to the item's first
    // word ("1Tufte, E. R., ...", known from the line's font runs) is set
    // apart from it by a blank, as a label printed in body size would be.
    static std::pair<std::vector<TextFragment>, std::vector<PageSize>> fragments(const PDFLines& lines,
                                                                                 std::int64_t maxPages);
    // The line's text with a raised label set apart, as `fragments` reads it:
    // a first run of one to four digits set below `raisedLabelShare` of the
    // size of the run after it, which begins with a letter.
    static std::string fragmentText(const PDFLines::Line& line);
    static constexpr double raisedLabelShare = 0.8;

    // Page furniture, by where a line's middle lies as a fraction of its
    // page's height (from the bottom): bare page numbers and arXiv stamps in
    // the margin band (above 0.92 or below 0.1); running headers and
    // footers, lines whose furniture key (each run of digit marks taken as
    // one) repeats on at least `runningRepeats` pages, in the margin band,
    // and in the wider running band (above 0.88 or below 0.12) when they
    // sit at the page's edge with only furniture beyond them, set off from
    // the text block by a gap of more than `runningSeparation` times the
    // larger font size.
    static constexpr double marginBandTop = 0.92;
    static constexpr double marginBandBottom = 0.1;
    static constexpr double runningBandTop = 0.88;
    static constexpr double runningBandBottom = 0.12;
    static constexpr std::size_t runningRepeats = 3;
    static constexpr double runningSeparation = 1.2;

    // Lower-cased, digits as "#", blanks folded: "page ## of ##".
    static std::string furnitureKey(std::string_view text);
    static std::vector<Line> withoutPageFurniture(const std::vector<Line>& lines, const PageHeights& pageHeights);
    static bool isPageNumber(const Line& line, const std::map<std::int64_t, double>& lowest,
                             const std::map<std::int64_t, double>& highest);
    static double bodySize(const std::vector<Line>& lines);

    static std::vector<Paragraph> paragraphs(const std::vector<Line>& lines, const PageHeights& pageHeights,
                                             double bodySize);
    static Paragraph::Kind kind(const Line& line, double bodySize, double pageHeight);
    // A reference heading followed by another one further on (a contents
    // entry, or a section about references before the list itself) opened
    // no list when few of the paragraphs it made references hold a year:
    // they are body text (or table rows) again.
    static void restoreBodyBeforeLaterReferenceHeadings(std::vector<Paragraph>& paragraphs);
    static constexpr double minimumReferenceYearShare = 0.4;
    static void closeParagraph(std::vector<Line>& lines, Paragraph::Kind kind, bool& inReferences,
                               std::vector<Paragraph>& paragraphs, std::optional<std::string>& section);
    static std::string joinedText(const std::vector<std::string>& texts);
    static bool looksLikeTableRow(std::string_view text);

    // Text helpers shared with the PDF reader.
    static std::string trimmedWhitespace(std::string_view text);  // White_Space at both ends
    static std::int64_t characterCount(std::string_view text);    // grapheme clusters
    // A line's text without C0 control characters: the codes 0x1B to 0x1F
    // become the ligatures ff, fi, fl, ffi and ffl, tabs and line breaks a
    // space; the others are dropped.
    static std::string withoutControlCharacters(std::string_view text);
};

}  // namespace CheckCore
