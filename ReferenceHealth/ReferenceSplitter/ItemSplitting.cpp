// Item splitting: reference ranges -> item texts -> reference items.

#include <string>

#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/Model/JSONForms.h"
#include "ReferenceHealth/RawReference/JSONForms.h"
#include "ReferenceHealth/RawReference/RawReference.h"
#include "ReferenceHealth/ReferenceSplitter/JSONForms.h"
#include "ReferenceHealth/ReferenceSplitter/ReferenceSplitter.h"
#include "ReferenceHealth/ReferenceSplitter/SplitterText.h"
#include "ReferenceHealth/ReferenceText/Characters.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth {

namespace {

std::size_t characterCount(const std::string& text) {
    // Counts bytes for ASCII text and grapheme clusters otherwise.
    return QuorlatSupport::isASCII(text) ? text.size() : QuorlatSupport::graphemeCount(text);
}

// The code point just before byte offset `end` of a UTF-8 text (0 when none).
UChar32 codePointBefore(std::string_view text, std::size_t end) {
    // Decodes at most the last four bytes before end, the longest UTF-8 sequence. The final code
    // point is whole whenever end falls on a character boundary.
    return SplitterText::lastCodePoint(QuorlatSupport::toUnicode(text.substr(0, end).substr(end >= 4 ? end - 4 : 0)));
}

UChar32 firstCodePointOf(std::string_view text) {
    return SplitterText::firstCodePoint(
        QuorlatSupport::toUnicode(text.substr(0, std::min<std::size_t>(text.size(), 4))));
}

// Whether the last word of a text being joined is (the start of) a DOI or a
// web address, which a line break may cut anywhere.
bool endsInAddress(std::string_view word) {
    // Looks for the DOI resolver host anywhere in the word, and for http, "10." or "doi:" at its
    // start.
    return word.find(ReferenceText::doiResolverHost) != std::string_view::npos || word.starts_with("http") ||
           word.starts_with("10.") || word.starts_with("doi:");
}

std::string_view lastWord(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    // Trailing spaces are skipped first, so "see doi.org/10.1 " gives "doi.org/10.1". All-space or
    // empty text gives an empty view.
    std::size_t start = text.rfind(' ', end == 0 ? 0 : end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    if (start > end) start = end;
    return text.substr(start, end - start);
}

}  // namespace

const QuorlatSupport::Regex& ReferenceSplitter::yearEndPattern() {
    // Matches a year, an optional letter and an optional closing parenthesis, then a period
    // followed by whitespace and more text. The lookahead keeps the match end at the period.
    static const QuorlatSupport::Regex pattern("(1[5-9]\\d{2}|20\\d{2})[a-z]?\\)?\\.(?=\\s+\\S)");
    return pattern;
}

// --- Results -------------------------------------------------------------------

bool ReferenceSplitter::Result::operator==(const Result& other) const {
    return items == other.items && headingFound == other.headingFound && styles == other.styles &&
           lineCount == other.lineCount;
}

QuorlatSupport::Json toJSON(const ReferenceSplitter::Result& record) {
    QuorlatSupport::Json json = QuorlatSupport::Json::object();
    json["items"] = QuorlatSupport::jsonArray(record.items);
    json["headingFound"] = record.headingFound;
    QuorlatSupport::Json list = QuorlatSupport::Json::array();
    // Styles are written as raw values, matching what fromJSON reads back under the same keys.
    for (ReferenceSplitter::Style s : record.styles) list.push_back(QuorlatSupport::rawValueJSON(s));
    json["styles"] = std::move(list);
    json["lineCount"] = record.lineCount;
    return json;
}

ReferenceSplitter::Result fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<ReferenceSplitter::Result>) {
    QuorlatSupport::JsonReader r(json, "ReferenceSplitter.Result");
    ReferenceSplitter::Result out;
    out.items = r.list<ReferenceItem>(
        "items", [](const QuorlatSupport::Json& j) { return QuorlatSupport::fromJSON<ReferenceItem>(j); });
    out.headingFound = r.boolean("headingFound");
    out.styles = r.list<ReferenceSplitter::Style>("styles", [](const QuorlatSupport::Json& j) {
        return QuorlatSupport::rawValueFromJSON<ReferenceSplitter::Style>(j, "ReferenceSplitter.Result.styles");
    });
    out.lineCount = r.integer("lineCount");
    return out;
}

// --- Splitting -----------------------------------------------------------------

ReferenceSplitter::Result ReferenceSplitter::references(const std::vector<TextFragment>& fragments,
                                                        const std::vector<PageSize>& pages) {
    const std::vector<SectionLine> all = withoutFigurePages(lines(fragments, pages));
    std::vector<Range> ranges = sections(all);
    Result result;
    // headingFound records only whether headed sections were found. It stays false when the
    // unheaded fallback range supplies the items.
    result.headingFound = !ranges.empty();
    if (ranges.empty()) {
        std::optional<Range> fallback = unheadedRange(all);
        if (!fallback) return result;
        ranges.push_back(*fallback);
    }
    for (const Range& range : ranges) {
        const std::vector<SectionLine> rangeLines(all.begin() + static_cast<std::ptrdiff_t>(range.start),
                                                  all.begin() + static_cast<std::ptrdiff_t>(range.end));
        Split s = split(rangeLines);
        result.styles.push_back(s.style);
        // range.end is exclusive, and lineCount adds up the lines of every range processed.
        result.lineCount += static_cast<std::int64_t>(range.size());
        std::unordered_set<std::string> taken;
        // Keys from earlier ranges are collected so that makeItems never reuses one. Numbering
        // continues from the current item count, so a second range after 12 items starts at
        // ref-13.
        for (const ReferenceItem& item : result.items) taken.insert(item.key);
        for (ReferenceItem& item : makeItems(s.texts, result.items.size(), taken))
            result.items.push_back(std::move(item));
    }
    return result;
}

ReferenceSplitter::Split ReferenceSplitter::split(const std::vector<SectionLine>& lines) {
    Split out;
    if (lines.empty()) return out;

    StartSet starts;
    bool labelled = false;
    // The styles are tried in a fixed order: number labels, alphabetic labels, hanging indent,
    // vertical gaps, then text cues. Alphabetic labels need at least 3 starts and at most 8 lines
    // per start; 20 lines with 4 labels pass. Both label styles report Style::numbered.
    if (std::optional<StartSet> numbered = numberedStarts(lines)) {
        starts = std::move(*numbered);
        out.style = Style::numbered;
        labelled = true;
    } else if (StartSet alpha = alphaStarts(lines);
               alpha.size() >= 3 && static_cast<double>(lines.size()) / static_cast<double>(alpha.size()) <= 8) {
        starts = std::move(alpha);
        out.style = Style::numbered;
        labelled = true;
    } else if (std::optional<StartSet> hanging = hangingIndentStarts(lines)) {
        starts = std::move(*hanging);
        out.style = Style::hangingIndent;
    } else if (std::optional<StartSet> gaps = gapStarts(lines)) {
        starts = std::move(*gaps);
        out.style = Style::gaps;
    } else {
        starts = textStarts(lines);
        out.style = Style::text;
    }
    starts.insert(0);

    std::vector<std::vector<std::string>> groups;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (starts.contains(i) || groups.empty()) groups.emplace_back();
        groups.back().push_back(lines[i].text);
    }

    std::vector<std::string>& items = out.texts;
    for (const std::vector<std::string>& group : groups) {
        std::string x = joinLines(group);
        // Only unlabelled styles merge short groups. A group of at most 39 characters with no year
        // and no number label joins the previous item, as a stray "pp. 12-19." line would.
        if (!items.empty() && !labelled && characterCount(x) <= 39 && ReferenceText::years(x).empty() &&
            !labelNumber(x)) {
            items.back() = joinLines({items.back(), x});
        } else {
            items.push_back(std::move(x));
        }
    }

    if (items.size() >= 3) {
        std::vector<double> lengths;
        lengths.reserve(items.size());
        for (const std::string& item : items) lengths.push_back(static_cast<double>(characterCount(item)));
        // With three or more items, the last item is cut back against the median item length,
        // since it may run on into text after the list.
        items.back() = trimmingTail(items.back(), *median(std::move(lengths)));
    }
    // Runs after merging and trimming, so fragments under 8 characters are dropped only at the
    // end.
    std::erase_if(items, [](const std::string& item) { return characterCount(item) < 8; });
    return out;
}

std::string ReferenceSplitter::joinLines(const std::vector<std::string>& lines) {
    std::string r;
    for (const std::string& line : lines) {
        const std::string_view t = QuorlatSupport::trimmingSpacesAndTabs(line);
        if (t.empty()) continue;
        if (r.empty()) {
            r = t;
            continue;
        }
        const std::string_view w = lastWord(r);
        const char last = r.back();
        const UChar32 firstOfT = firstCodePointOf(t);
        if (endsInAddress(w) &&
            (last == '/' || last == '.' || last == '_' || last == '-' || SplitterText::isNumeric(firstOfT))) {
            r += t;  // a DOI or web address broken across lines
        } else if (last == '-' && QuorlatSupport::isLetter(static_cast<char32_t>(codePointBefore(r, r.size() - 1)))) {
            if (QuorlatSupport::isLetter(static_cast<char32_t>(firstOfT)) &&
                u_hasBinaryProperty(firstOfT, UCHAR_LOWERCASE)) {
                r.pop_back();  // conver- + gence
            }
            r += t;  // Smith- + Jones keeps its hyphen
        } else {
            r += ' ';
            r += t;
        }
    }
    // Collapses any runs of white space left by the joins.
    return TextCharacters::collapseWhiteSpace(r);
}

std::string ReferenceSplitter::trimmingTail(const std::string& text, double typicalLength) {
    // Trimming applies only above 1.8 times the typical length; for a typical 150 characters, only
    // items over 270. The cut is at the first year-end match that starts after 40 UTF-16 units and
    // leaves more than 100 units after it, keeping the period.
    if (static_cast<double>(characterCount(text)) <= 1.8 * typicalLength) return text;
    const icu::UnicodeString u = QuorlatSupport::toUnicode(text);
    for (const QuorlatSupport::Regex::Range& m : yearEndPattern().findAll(u)) {
        if (m.start > 40 && u.length() - m.end > 100) return QuorlatSupport::toUTF8(u.tempSubString(0, m.end));
    }
    return text;
}

std::vector<ReferenceItem> ReferenceSplitter::makeItems(const std::vector<std::string>& texts, std::size_t startingAt,
                                                        const std::unordered_set<std::string>& taken) {
    // Works on a copy, so the caller's set is unchanged. Keys chosen within this call still block
    // each other.
    std::unordered_set<std::string> used = taken;
    std::vector<ReferenceItem> items;
    items.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) items.push_back(referenceItem(texts[i], i, startingAt, used));
    return items;
}

ReferenceItem ReferenceSplitter::referenceItem(const std::string& text, std::size_t index, std::size_t offset,
                                               std::unordered_set<std::string>& usedKeys) {
    const RawReference r(text);
    // The base key is the parsed label in brackets, such as "[12]", or the 1-based "ref-N" counted
    // from offset. Repeats get "#2", "#3" and so on, so two "[5]" items become "[5]" and "[5]#2".
    const std::string base = r.label ? "[" + *r.label + "]" : "ref-" + std::to_string(offset + index + 1);
    std::string key = base;
    for (std::size_t n = 2; usedKeys.contains(key); ++n) key = base + "#" + std::to_string(n);
    usedKeys.insert(key);

    ReferenceItem item;
    item.key = std::move(key);
    // When the reference has several DOIs, only the first is kept.
    if (!r.dois.empty()) item.doi = r.dois.front();
    item.raw = text;
    return item;
}

std::vector<std::string> ReferenceSplitter::split(std::string_view text) {
    // Lines at CR LF, CR or LF; the piece after a final line break is no line.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        pieces.push_back(text.substr(start, i - start));
        // A CR LF pair counts as one break.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // "a\n" gives one line, "a", with no empty piece after it.
    if (start < text.size()) pieces.push_back(text.substr(start));

    // minY is reused as a paragraph mark: -3 for a line after a blank line, -1 for any other line.
    constexpr double paragraphStart = -3, insideParagraph = -1;
    std::vector<SectionLine> marked;
    bool blankSeen = false, afterBlank = false;
    for (std::string_view piece : pieces) {
        const std::string_view t = QuorlatSupport::trimmingSpacesAndTabs(piece);
        if (t.empty()) {
            blankSeen = afterBlank = true;
            continue;
        }
        SectionLine line;
        line.text = std::string(t);
        line.minY = afterBlank ? paragraphStart : insideParagraph;
        marked.push_back(std::move(line));
        afterBlank = false;
    }
    if (marked.empty()) return {};

    // Without blank lines, or when number labels are found, the lines go through the layout split
    // with only their text kept. With no page, minX or minY, the hanging-indent and gap detectors
    // return nothing there, so only number labels, alphabetic labels or text cues can apply.
    if (!blankSeen || numberedStarts(marked)) {
        std::vector<SectionLine> plain;
        plain.reserve(marked.size());
        for (const SectionLine& l : marked) plain.push_back(SectionLine{l.text, {}, {}, {}, {}, {}, {}});
        return split(plain).texts;
    }

    std::vector<std::string> paragraphs;
    std::vector<std::string> current;
    for (const SectionLine& l : marked) {
        // Each line marked as a paragraph start closes the paragraph before it. "A\nB\n\nC" gives
        // "A B" and "C".
        if (*l.minY == paragraphStart && !current.empty()) {
            paragraphs.push_back(joinLines(current));
            current.clear();
        }
        current.push_back(l.text);
    }
    if (!current.empty()) paragraphs.push_back(joinLines(current));
    return paragraphs;
}

}  // namespace ReferenceHealth
