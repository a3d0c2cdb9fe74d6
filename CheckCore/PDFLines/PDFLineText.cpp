#include "CheckCore/PDFLines/PDFLineText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/Regex.h"
#include "QuorlatSupport/UTF8.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

using Kind = Paragraph::Kind;

// Decodes the code point at byte offset i and advances i.
UChar32 nextCodePoint(std::string_view s, std::size_t& i) {
    UChar32 c;
    auto length = static_cast<std::int32_t>(s.size());
    auto pos = static_cast<std::int32_t>(i);
    U8_NEXT(s.data(), pos, length, c);
    i = static_cast<std::size_t>(pos);
    return c < 0 ? 0xFFFD : c;
}

UChar32 firstCodePoint(std::string_view s) {
    std::size_t i = 0;
    return s.empty() ? U_SENTINEL : nextCodePoint(s, i);
}

bool isNumeric(UChar32 c) { return QuorlatSupport::isNumber(static_cast<char32_t>(c)); }
// The letter categories (L*): a narrower class than the Alphabetic property
// of QuorlatSupport::isLetter, and the one the paper-text rules use.
bool isLetter(UChar32 c) { return u_isalpha(c); }
bool isLowercase(UChar32 c) { return QuorlatSupport::isLowercase(static_cast<char32_t>(c)); }
bool isUppercase(UChar32 c) { return QuorlatSupport::isUppercase(static_cast<char32_t>(c)); }

template <typename Predicate>
std::string_view trimmed(std::string_view s, Predicate strip) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t next = start;
        if (!strip(nextCodePoint(s, next))) break;
        start = next;
    }
    std::size_t end = s.size();
    while (end > start) {
        std::size_t prev = QuorlatSupport::UTF8::previousStart(s, end);
        std::size_t probe = prev;
        if (!strip(nextCodePoint(s, probe))) break;
        end = prev;
    }
    return s.substr(start, end - start);
}

std::string_view trimmedSpacesAndTabs(std::string_view s) {
    return trimmed(s, [](UChar32 c) { return c == ' ' || c == '\t'; });
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// Non-blank characters of a text.
std::int64_t nonBlankCount(std::string_view s) {
    std::int64_t n = 0;
    if (QuorlatSupport::isASCII(s)) {
        // Each ASCII character is a cluster of its own, but for CR LF, which
        // is blank either way.
        for (char c : s)
            if (!u_isUWhiteSpace(static_cast<unsigned char>(c))) ++n;
        return n;
    }
    for (const std::string& g : QuorlatSupport::graphemes(s)) {
        if (!u_isUWhiteSpace(firstCodePoint(g))) ++n;
    }
    return n;
}

// Half-point bucket of a size (halves away from zero).
long bucketOf(double size) { return std::lround(size * 2.0); }

const QuorlatSupport::Regex& headingNumberRegex() {
    static const QuorlatSupport::Regex r(PDFLineText::headingNumberPattern);
    return r;
}
const QuorlatSupport::Regex& captionRegex() {
    static const QuorlatSupport::Regex r(PDFLineText::captionPattern);
    return r;
}

// The pattern matches at the start of the text.
bool matchesAtStart(const QuorlatSupport::Regex& regex, std::string_view text) {
    icu::UnicodeString u = QuorlatSupport::toUnicode(text);  // must outlive the matcher
    auto m = regex.matcher(u);
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    bool found = m->lookingAt(status);
    return U_SUCCESS(status) && found;
}

// A heading number begins with a decimal digit, a Roman numeral (I, V, X)
// or one of the letters A to H.
bool startsLikeHeadingNumber(std::string_view text) {
    if (text.empty()) return false;
    const UChar32 c = firstCodePoint(text);
    return u_charType(c) == U_DECIMAL_DIGIT_NUMBER || (c >= 'A' && c <= 'H') || c == 'I' || c == 'V' || c == 'X';
}

// Bytes of the longest heading that `kind` names.
constexpr std::size_t longestNamedHeading = [] {
    std::size_t n = std::string_view("acknowledgements").size();
    for (std::string_view h : PDFLineText::referenceHeadings) n = std::max(n, h.size());
    return n;
}();

bool isReferenceHeading(std::string_view lowered) {
    for (std::string_view h : PDFLineText::referenceHeadings)
        if (lowered == h) return true;
    return false;
}

std::string superscriptForm(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        UChar32 c = nextCodePoint(text, i);
        switch (c) {
            case ' ': break;
            case '0': out += "\u2070"; break;
            case '1': out += "\u00B9"; break;
            case '2': out += "\u00B2"; break;
            case '3': out += "\u00B3"; break;
            case '4': out += "\u2074"; break;
            case '5': out += "\u2075"; break;
            case '6': out += "\u2076"; break;
            case '7': out += "\u2077"; break;
            case '8': out += "\u2078"; break;
            case '9': out += "\u2079"; break;
            case '-':
            case 0x2013:
            case 0x2014: out += "\u207B"; break;
            case ',': out += "\u2E34"; break;
            default: out.append(text.substr(start, i - start));
        }
    }
    return out;
}

bool isSuperscriptCandidate(std::string_view text) {
    std::string_view t = trimmedSpacesAndTabs(text);
    if (t.empty()) return false;
    bool digit = false;
    std::size_t i = 0;
    while (i < t.size()) {
        UChar32 c = nextCodePoint(t, i);
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (!(c == ',' || c == 0x2013 || c == '-' || c == 0x2014 || c == ' ')) {
            return false;
        }
    }
    return digit;
}

// A numbered title that a sentence follows on the same line: "7.2 Final
// Column Balancing. The option [balance] invokes".
bool isRunInHeading(std::string_view text) {
    for (std::size_t at = text.find(". "); at != std::string_view::npos; at = text.find(". ", at + 2)) {
        if (at + 2 >= text.size()) break;
        std::size_t i = at + 2;
        const UChar32 next = nextCodePoint(text, i);
        if (!isUppercase(next) || at < 2) continue;
        // The title's last word has letters (a section number "3.2." does not).
        std::size_t last = QuorlatSupport::UTF8::previousStart(text, at);
        std::size_t probe = last;
        if (!isLetter(nextCodePoint(text, probe)) || last == 0) continue;
        std::size_t before = QuorlatSupport::UTF8::previousStart(text, last);
        probe = before;
        if (isLetter(nextCodePoint(text, probe))) return true;
    }
    return false;
}

// A list item's bullet: •, ◦, ▪, ‣ or ⁃ before a blank.
bool startsWithBullet(std::string_view text) {
    std::size_t i = 0;
    const UChar32 c = nextCodePoint(text, i);
    if (c != 0x2022 && c != 0x25E6 && c != 0x25AA && c != 0x2023 && c != 0x2043) return false;
    return i < text.size() && (text[i] == ' ' || text[i] == '\t');
}

std::size_t wordCount(std::string_view text) {
    std::size_t words = 0;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

// A line whose letters are all capitals: at least two words and eight
// letters ("REFERRING TO CITATIONS, FIGURES, AND EQUATIONS").
bool isCapitalsLine(std::string_view text) {
    std::size_t letters = 0, i = 0;
    while (i < text.size()) {
        const UChar32 c = nextCodePoint(text, i);
        if (!isLetter(c)) continue;
        if (!isUppercase(c)) return false;
        ++letters;
    }
    return letters >= 8 && wordCount(text) >= 2;
}

// The left edges of a page's lines, per page: where a line's column begins
// is the smallest left edge of the page's lines near its own.
using Margins = std::map<std::int64_t, std::vector<double>>;

Margins leftEdges(const std::vector<PDFLineText::Line>& lines) {
    Margins out;
    for (const PDFLineText::Line& l : lines) out[l.page].push_back(l.box.minX);
    return out;
}

bool atMargin(const PDFLineText::Line& line, const Margins& margins, double bodySize) {
    auto found = margins.find(line.page);
    if (found == margins.end()) return false;
    double margin = line.box.minX;
    for (double x : found->second)
        if (x < margin && line.box.minX - x <= 2.5 * bodySize) margin = x;
    return line.box.minX - margin < 0.8 * bodySize;
}

// Whether the paragraph of `current` goes on in `next` after a page or
// column break: its last line is as wide as its widest and does not end
// with a colon, and `next` starts at its column's margin with no indent.
bool continuesAcrossBreak(const std::vector<PDFLineText::Line>& current, const PDFLineText::Line& next,
                          const Margins& margins, double bodySize) {
    if (current.size() < 2) return false;
    const PDFLineText::Line& last = current.back();
    if (endsWith(last.text, ":")) return false;
    double widest = 0;
    for (const PDFLineText::Line& c : current) widest = std::max(widest, c.box.width);
    if (last.box.width < 0.9 * widest) return false;
    const UChar32 first = firstCodePoint(next.text);
    if (!(isLetter(first) || isNumeric(first) || first == '(' || first == '[')) return false;
    return atMargin(next, margins, bodySize);
}

// A displayed formula's line: narrower than the paragraph above it and
// centred on it.
// Only the first `count` lines of `current` are looked at.
bool isDisplayLine(const std::vector<PDFLineText::Line>& current, std::size_t count, const PDFLineText::Line& line) {
    if (count == 0) return false;
    double left = current.front().box.minX, right = current.front().box.maxX;
    for (std::size_t i = 0; i < count; ++i) {
        left = std::min(left, current[i].box.minX);
        right = std::max(right, current[i].box.maxX);
    }
    const double width = right - left;
    if (!(width > 0) || line.box.width > 0.7 * width) return false;
    const double centre = (line.box.minX + line.box.maxX) / 2;
    return std::fabs(centre - (left + right) / 2) < 0.1 * width;
}

}  // namespace

// Text helpers

std::string PDFLineText::trimmedWhitespace(std::string_view text) {
    return std::string(trimmed(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; }));
}

std::string PDFLineText::withoutControlCharacters(std::string_view text) {
    // Bitmap (Type 3) fonts made from TeX's T1-encoded fonts carry the
    // ligatures ff, fi, fl, ffi and ffl at the codes 0x1B to 0x1F, and
    // readers that find no better name for a glyph pass the code on.
    static constexpr std::array<std::string_view, 5> ligatures{"ff", "fi", "fl", "ffi", "ffl"};
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x1B && byte <= 0x1F) {
            out += ligatures[byte - 0x1B];
        } else if (byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r') {
            out += ' ';  // white space within a line separates words
        } else if (byte >= 0x20) {
            out += c;
        }
    }
    return out;
}

std::int64_t PDFLineText::characterCount(std::string_view text) {
    return static_cast<std::int64_t>(QuorlatSupport::graphemeCount(text));
}

// Line text from font runs

std::string PDFLineText::lineText(const std::vector<PDFLines::Run>& runs) {
    std::string plain;
    for (const PDFLines::Run& r : runs) plain += r.text;
    if (runs.empty()) return plain;
    std::map<long, std::int64_t> histogram;
    for (const PDFLines::Run& r : runs) histogram[bucketOf(r.size)] += nonBlankCount(r.text);
    long bestKey = 0;
    std::int64_t bestCount = -1;
    for (const auto& [key, count] : histogram) {
        if (count >= bestCount) {  // ascending keys: on equal counts the larger key wins
            bestKey = key;
            bestCount = count;
        }
    }
    double body = static_cast<double>(bestKey) * 0.5;
    if (!(body > 0)) return plain;
    double threshold = 0.8 * body;
    std::string out;
    for (const PDFLines::Run& r : runs) {
        if (r.size > 0 && r.size < threshold && isSuperscriptCandidate(r.text)) {
            out += superscriptForm(r.text);
        } else {
            out += r.text;
        }
    }
    return out;
}

// Paper text from a lines value

PaperText PDFLineText::paperText(const PDFLines& value, PaperText::Source source, std::int64_t maxPages,
                                 bool usesRuns) {
    if (value.unreadable) return PaperText{source, value.pageCount, {}, value.unreadable};
    std::int64_t e = std::min(maxPages, value.pageCount);
    LineCollector collector;
    for (const PDFLines::Page& page : value.pages) {
        if (page.page <= 0 || page.page > e) continue;
        collector.startPage(page.page, page.height);
        for (const PDFLines::Line& line : page.lines) {
            if (usesRuns && line.runs && !line.runs->empty())
                collector.add(lineText(*line.runs), line.box(), line.size);
            else
                collector.add(line.text, line.box(), line.size);
        }
    }
    return collector.paperText(e, source, value.pageCount);
}

void PDFLineText::LineCollector::startPage(std::int64_t page, double height) {
    page_ = page;
    heights_[page] = height;
    kept_.clear();
}

void PDFLineText::LineCollector::add(std::string_view raw, const PDFLines::Box& box, double size) {
    std::string text = trimmedWhitespace(withoutControlCharacters(raw));
    if (text.empty()) return;
    std::vector<PDFLines::Box>& same = kept_[text];
    bool duplicate = std::any_of(same.begin(), same.end(), [&](const PDFLines::Box& b) {
        return std::fabs(b.minX - box.minX) < 2 && std::fabs(b.minY - box.minY) < 2;
    });
    if (duplicate) return;
    same.push_back(box);
    totalCharacters_ += characterCount(text);
    lines_.push_back(Line{page_, std::move(text), box, size});
}

PaperText PDFLineText::LineCollector::paperText(std::int64_t pagesRead, PaperText::Source source,
                                                std::int64_t pageCount) const {
    return PDFLineText::paperText(lines_, heights_, totalCharacters_, pagesRead, source, pageCount);
}

PaperText PDFLineText::paperText(const std::vector<Line>& lines, const PageHeights& pageHeights,
                                 std::int64_t totalCharacters, std::int64_t pagesRead, PaperText::Source source,
                                 std::int64_t pageCount) {
    PaperText result{source, pageCount, {}, std::nullopt};
    if (totalCharacters < 200 || pagesRead <= 0) {
        result.unreadable = "no_text_layer";
        return result;
    }
    std::int64_t average = totalCharacters / std::max<std::int64_t>(pagesRead, 1);
    if (average <= 39) {
        result.unreadable = "no_text_layer";
        return result;
    }
    std::vector<Line> body = withoutPageFurniture(lines, pageHeights);
    result.paragraphs = paragraphs(body, pageHeights, bodySize(body));
    return result;
}

// Fragments for the reference-list splitter

std::pair<std::vector<TextFragment>, std::vector<PageSize>> PDFLineText::fragments(const PDFLines& value,
                                                                                   std::int64_t maxPages) {
    std::pair<std::vector<TextFragment>, std::vector<PageSize>> out;
    std::int64_t e = std::min(maxPages, value.pageCount);
    for (const PDFLines::Page& page : value.pages) {
        if (page.page <= 0 || page.page > e) continue;
        out.second.push_back(PageSize{page.page, page.width, page.height});
        double dx = page.x.value_or(0), dy = page.y.value_or(0);
        for (const PDFLines::Line& line : page.lines) {
            std::string text = trimmedWhitespace(fragmentText(line));
            if (text.empty()) continue;
            PDFLines::Box b = line.box();
            out.first.push_back(
                TextFragment{page.page, std::move(text), b.minX - dx, b.maxX - dx, b.minY - dy, b.maxY - dy});
        }
    }
    return out;
}

std::string PDFLineText::fragmentText(const PDFLines::Line& line) {
    if (!line.runs || line.runs->size() < 2) return line.text;
    const std::vector<PDFLines::Run>& runs = *line.runs;
    // Leading blanks may stand in runs of their own.
    std::size_t first = 0;
    while (first < runs.size() && trimmedWhitespace(runs[first].text).empty()) ++first;
    if (first + 1 >= runs.size()) return line.text;
    const std::string_view label = trimmedSpacesAndTabs(runs[first].text);
    const PDFLines::Run& next = runs[first + 1];
    if (label.empty() || label.size() > 4 || !std::all_of(label.begin(), label.end(), isASCIIDigit)) return line.text;
    if (!(runs[first].size > 0 && next.size > 0 && runs[first].size < raisedLabelShare * next.size)) return line.text;
    if (runs[first].text.back() == ' ' || next.text.empty() || !isLetter(firstCodePoint(next.text))) return line.text;
    std::string out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        out += runs[i].text;
        if (i == first) out += ' ';
    }
    return out;
}

// Page furniture

std::string PDFLineText::furnitureKey(std::string_view text) {
    std::string lowered = QuorlatSupport::lowercased(text);
    std::string out;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += ' ';
        out += word;
        word.clear();
    };
    std::size_t i = 0;
    while (i < lowered.size()) {
        std::size_t start = i;
        UChar32 c = nextCodePoint(lowered, i);
        if (u_isUWhiteSpace(c)) {
            flush();
        } else if (isNumeric(c)) {
            word += '#';
        } else {
            word.append(lowered, start, i - start);
        }
    }
    flush();
    return out;
}

bool PDFLineText::isPageNumber(const Line& line, const std::map<std::int64_t, double>& lowest,
                               const std::map<std::int64_t, double>& highest) {
    // Only a page's lowest or highest line can be its number.
    auto lo = lowest.find(line.page);
    auto hi = highest.find(line.page);
    if (!((lo != lowest.end() && line.box.midY == lo->second) || (hi != highest.end() && line.box.midY == hi->second)))
        return false;
    // At most four characters, each beginning with a numeric code point.
    std::string_view t = trimmedSpacesAndTabs(line.text);
    if (t.empty() || !isNumeric(firstCodePoint(t))) return false;
    if (QuorlatSupport::isASCII(t)) return t.size() <= 4 && std::all_of(t.begin(), t.end(), isASCIIDigit);
    std::vector<std::string> chars = QuorlatSupport::graphemes(t);
    if (chars.empty() || chars.size() > 4) return false;
    for (const std::string& g : chars)
        if (!isNumeric(firstCodePoint(g))) return false;
    return true;
}

std::vector<PDFLineText::Line> PDFLineText::withoutPageFurniture(const std::vector<Line>& lines,
                                                                 const PageHeights& pageHeights) {
    // Where a line's middle lies: in the margin band, the deeper part of the
    // running band, or neither.
    enum class Band { none, margin, running };
    auto bandOf = [&](const Line& l) {
        auto h = pageHeights.find(l.page);
        if (h == pageHeights.end()) return Band::none;
        const double y = l.box.midY, height = h->second;
        if (y > marginBandTop * height || y < marginBandBottom * height) return Band::margin;
        if (y > runningBandTop * height || y < runningBandBottom * height) return Band::running;
        return Band::none;
    };
    std::vector<Band> bands(lines.size());
    std::vector<std::string> keys(lines.size());
    // The pages on which a key occurs in the margin band, and in either band.
    std::unordered_map<std::string, std::vector<std::int64_t>> marginPages, runningPages;
    auto note = [](std::vector<std::int64_t>& pages, std::int64_t page) {
        if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
    };
    std::map<std::int64_t, double> lowest, highest;
    std::map<std::int64_t, std::vector<std::size_t>> byPage;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        bands[i] = bandOf(l);
        if (bands[i] != Band::none) {
            // A run of digits counts as one: the page number in a running
            // header grows a digit ("Template 9", "Template 11").
            keys[i] = furnitureKey(l.text);
            keys[i].erase(
                std::unique(keys[i].begin(), keys[i].end(), [](char a, char b) { return a == '#' && b == '#'; }),
                keys[i].end());
            if (bands[i] == Band::margin) note(marginPages[keys[i]], l.page);
            note(runningPages[keys[i]], l.page);
        }
        auto [lo, newLow] = lowest.try_emplace(l.page, l.box.midY);
        if (!newLow) lo->second = std::min(lo->second, l.box.midY);
        auto [hi, newHigh] = highest.try_emplace(l.page, l.box.midY);
        if (!newHigh) hi->second = std::max(hi->second, l.box.midY);
        byPage[l.page].push_back(i);
    }

    // Page numbers, and what the margin band alone shows to be furniture:
    // number lines, arXiv stamps and lines repeated there.
    std::vector<bool> furniture(lines.size(), false), repeated(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (isPageNumber(l, lowest, highest)) {
            furniture[i] = true;
        } else if (bands[i] == Band::margin) {
            std::string_view t = trimmedSpacesAndTabs(l.text);
            bool numberLike = true;
            std::size_t j = 0;
            while (j < t.size()) {
                UChar32 c = nextCodePoint(t, j);
                if (!(isNumeric(c) || c == ' ' || c == '-' || c == 0x2013)) {
                    numberLike = false;
                    break;
                }
            }
            furniture[i] = numberLike || startsWith(QuorlatSupport::lowercased(t), "arxiv:") ||
                           marginPages[keys[i]].size() >= runningRepeats;
        }
        repeated[i] = !furniture[i] && bands[i] != Band::none && runningPages[keys[i]].size() >= runningRepeats;
    }

    // Any other repeated line of either band is a running header or footer
    // when it belongs to the furniture at the edge of its page: walking from
    // the edge inwards over furniture and repeated lines, a clear gap follows
    // it before the text block. The first or last lines of a text block may
    // repeat too (a code listing, a table's column heads), but they follow on
    // each other at line spacing.
    for (const auto& [page, ids] : byPage) {
        const double half = 0.5 * pageHeights.at(page);
        for (const bool top : {true, false}) {
            // Seen from this edge: how far out a line's middle, its outer and
            // its inner edge lie.
            const double sign = top ? 1 : -1;
            auto middle = [&](std::size_t i) { return sign * lines[i].box.midY; };
            auto outer = [&](std::size_t i) { return top ? lines[i].box.maxY : -lines[i].box.minY; };
            auto inner = [&](std::size_t i) { return top ? lines[i].box.minY : -lines[i].box.maxY; };
            std::vector<std::size_t> order = ids;  // from the edge inwards
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return middle(a) > middle(b); });
            std::size_t run = 0;
            while (run < order.size() && (furniture[order[run]] || repeated[order[run]]) &&
                   middle(order[run]) > sign * half)
                ++run;
            // The furthest line of the run after which a clear gap follows.
            std::optional<std::size_t> setOff;
            double innerEdge = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < run; ++k) {
                innerEdge = std::min(innerEdge, inner(order[k]));
                if (k + 1 == order.size()) {
                    setOff = k;
                    break;
                }
                double rest = -std::numeric_limits<double>::infinity();
                for (std::size_t j = k + 1; j < order.size(); ++j) rest = std::max(rest, outer(order[j]));
                const double size = std::max(lines[order[k]].size, lines[order[k + 1]].size);
                if (innerEdge - rest > runningSeparation * size) setOff = k;
            }
            if (setOff)
                for (std::size_t k = 0; k <= *setOff; ++k)
                    if (repeated[order[k]]) furniture[order[k]] = true;
        }
    }

    std::vector<Line> out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!furniture[i]) out.push_back(lines[i]);
    return out;
}

double PDFLineText::bodySize(const std::vector<Line>& lines) {
    if (lines.empty()) return 10;
    std::map<long, std::int64_t> histogram;
    for (const Line& l : lines) histogram[bucketOf(l.size)] += characterCount(l.text);
    long bestKey = 0;
    std::int64_t bestCount = -1;
    for (const auto& [key, count] : histogram) {
        if (count > bestCount) {  // on equal totals the smaller size wins
            bestKey = key;
            bestCount = count;
        }
    }
    return static_cast<double>(bestKey) * 0.5;
}

// Paragraph assembly

Paragraph::Kind PDFLineText::kind(const Line& line, double bodySize, double pageHeight) {
    const double s = line.size, b = bodySize;
    // Captions begin with a capital F, T, S or A.
    if (!line.text.empty() && std::string_view("FTSA").find(line.text.front()) != std::string_view::npos &&
        matchesAtStart(captionRegex(), line.text))
        return Kind::caption;
    std::size_t words = 0;
    {
        bool inWord = false;
        for (char c : line.text) {
            if (c == ' ') {
                inWord = false;
            } else if (!inWord) {
                inWord = true;
                ++words;
            }
        }
    }
    bool candidate = words <= 12 && (!endsWith(line.text, ".") || endsWith(line.text, ".."));
    if (candidate) {
        if (s > 1.12 * b) return Kind::heading;
        if (s >= 0.95 * b && startsLikeHeadingNumber(line.text) && matchesAtStart(headingNumberRegex(), line.text))
            return Kind::heading;
        // Lower-casing maps each code point (at most four bytes) to at least
        // one byte: a longer text cannot become one of the named headings.
        std::string_view t = trimmedSpacesAndTabs(line.text);
        if (t.size() <= 4 * longestNamedHeading) {
            std::string lowered = QuorlatSupport::lowercased(t);
            if (isReferenceHeading(lowered) || lowered == "abstract" || lowered == "acknowledgments" ||
                lowered == "acknowledgements")
                return Kind::heading;
        }
    }
    if (s < 0.88 * b && line.box.midY < 0.3 * pageHeight) return Kind::footnote;
    return Kind::body;
}

std::vector<Paragraph> PDFLineText::paragraphs(const std::vector<Line>& lines, const PageHeights& pageHeights,
                                               double bodySize) {
    std::vector<Paragraph> out;
    std::vector<Line> current;
    Kind currentKind = Kind::body;
    bool inReferences = false;
    std::optional<std::string> section;
    const Margins margins = leftEdges(lines);

    for (const Line& L : lines) {
        auto h = pageHeights.find(L.page);
        double pageHeight = h != pageHeights.end() ? h->second : 792;
        Kind k = kind(L, bodySize, pageHeight);
        if (current.empty()) {
            current.push_back(L);
            currentKind = k;
            continue;
        }
        const Line& P = current.back();
        // A run-in heading ("7.2 Balancing. The option ...") begins a
        // paragraph whose next line goes on in lower case: the line is body
        // text that opens with its title.
        if (currentKind == Kind::heading && current.size() == 1 && k == Kind::body && P.size <= 1.12 * bodySize &&
            std::fabs(L.size - P.size) < 0.6 && isRunInHeading(P.text) && isLowercase(firstCodePoint(L.text)) &&
            isLetter(firstCodePoint(L.text)))
            currentKind = Kind::body;
        const Kind K = currentKind;
        bool startNew = [&] {
            if (k == Kind::heading || k == Kind::caption || K == Kind::heading) return true;
            // Each item of a bulleted list is a paragraph of its own.
            if (startsWithBullet(L.text)) return true;
            if (k != K && !(K == Kind::caption && k == Kind::body && std::fabs(L.size - P.size) < 0.6)) return true;
            double d = std::fabs(L.size - P.size);
            if (0.15 * P.size >= 1) {
                if (d > 0.15 * P.size) return true;
            } else if (d > 1) {
                return true;
            }
            double gap = 1.25 * std::max(P.size, L.size);
            bool ends =
                endsWith(P.text, ".") || endsWith(P.text, ":") || endsWith(P.text, "?") || endsWith(P.text, "!");
            const UChar32 first = firstCodePoint(L.text);
            bool lower = isLowercase(first) && isLetter(first);
            double widest = 0;
            for (const Line& c : current) widest = std::max(widest, c.box.width);
            if (L.page != P.page || L.box.maxY > P.box.maxY + gap) {
                if (!ends && lower) return false;
                // A paragraph that fills its last line before the page or
                // column ends goes on where the next line is not indented
                // (in a reference list, the next item starts at the margin).
                return inReferences || !continuesAcrossBreak(current, L, margins, bodySize);
            }
            // A short single line without a sentence end above a new
            // sentence is a heading set in body size, not the paragraph's
            // first line.
            if (current.size() == 1 && !ends && !endsWith(P.text, ",") && !endsWith(P.text, ";") &&
                P.box.width < 0.5 * L.box.width && wordCount(P.text) <= 8 && (isUppercase(first) || isNumeric(first)) &&
                L.box.minX - P.box.minX < 2 * bodySize)  // not a display after its first word ("Set")
                return true;
            // So is a single line in capitals that ends no sentence.
            if (current.size() == 1 && !endsWith(P.text, ".") && !endsWith(P.text, ",") && !endsWith(P.text, ";") &&
                wordCount(P.text) <= 12 && isCapitalsLine(P.text))
                return true;
            if (P.box.minY - L.box.maxY > 0.75 * gap) {
                // Space around a displayed formula: the sentence goes on
                // into the display (a narrow centred line after a line that
                // ends without a full stop) and after it ("where ...").
                const bool sentenceEnds = endsWith(P.text, ".") || endsWith(P.text, "?") || endsWith(P.text, "!");
                if (sentenceEnds) return true;
                if (current.size() >= 2 && isDisplayLine(current, current.size(), L)) return false;
                return !(lower && current.size() >= 3 && isDisplayLine(current, current.size() - 1, P));
            }
            if (ends && L.box.minX - P.box.minX > 0.8 * bodySize) return true;
            if (P.box.width < 0.8 * widest) return ends;
            if (current.size() == 1) return ends && P.box.width < 0.8 * L.box.width;
            return false;
        }();
        if (startNew) {
            closeParagraph(current, currentKind, inReferences, out, section);
            current.push_back(L);
            currentKind = k;
        } else {
            current.push_back(L);
        }
    }
    closeParagraph(current, currentKind, inReferences, out, section);
    restoreBodyBeforeLaterReferenceHeadings(out);
    return out;
}

void PDFLineText::restoreBodyBeforeLaterReferenceHeadings(std::vector<Paragraph>& paragraphs) {
    // The headings that open a reference section, in order.
    std::vector<std::size_t> headings;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        if (p.kind != Kind::heading) continue;
        std::string lowered = QuorlatSupport::lowercased(p.text);
        std::string h(trimmed(lowered, [](UChar32 c) {
            return u_charType(c) == U_DECIMAL_DIGIT_NUMBER || u_ispunct(c) || u_isUWhiteSpace(c);
        }));
        if (isReferenceHeading(h)) headings.push_back(i);
    }
    static const QuorlatSupport::Regex year("\\b(1[5-9]|20)\\d\\d\\b");
    for (std::size_t k = 0; k + 1 < headings.size(); ++k) {
        std::size_t references = 0, withYear = 0;
        for (std::size_t i = headings[k] + 1; i < headings[k + 1]; ++i) {
            if (paragraphs[i].kind != Kind::reference) continue;
            ++references;
            if (year.contains(QuorlatSupport::toUnicode(paragraphs[i].text))) ++withYear;
        }
        if (references == 0 ||
            static_cast<double>(withYear) >= minimumReferenceYearShare * static_cast<double>(references))
            continue;
        for (std::size_t i = headings[k] + 1; i < headings[k + 1]; ++i) {
            Paragraph& p = paragraphs[i];
            if (p.kind == Kind::reference) p.kind = looksLikeTableRow(p.text) ? Kind::table : Kind::body;
        }
    }
}

void PDFLineText::closeParagraph(std::vector<Line>& lines, Paragraph::Kind kind, bool& inReferences,
                                 std::vector<Paragraph>& paragraphs, std::optional<std::string>& section) {
    if (lines.empty()) return;
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (const Line& l : lines) texts.push_back(l.text);
    std::string text = joinedText(texts);
    Kind k = kind;
    if (k == Kind::body) {
        if (inReferences) {
            k = Kind::reference;
        } else if (looksLikeTableRow(text)) {
            k = Kind::table;
        }
    }
    paragraphs.push_back(Paragraph{static_cast<std::int64_t>(paragraphs.size()), lines.front().page, k, text, section});
    if (k == Kind::heading) {
        std::string lowered = QuorlatSupport::lowercased(text);
        std::string h(trimmed(lowered, [](UChar32 c) {
            return u_charType(c) == U_DECIMAL_DIGIT_NUMBER || u_ispunct(c) || u_isUWhiteSpace(c);
        }));
        if (isReferenceHeading(h)) {
            inReferences = true;
        } else if (inReferences) {
            for (std::string_view prefix : endOfReferencesPrefixes) {
                if (startsWith(h, prefix)) {
                    inReferences = false;
                    break;
                }
            }
        }
        section = text;
    }
    lines.clear();
}

std::string PDFLineText::joinedText(const std::vector<std::string>& texts) {
    std::string r;
    for (const std::string& t : texts) {
        if (r.empty()) {
            r = t;
            continue;
        }
        if (endsWith(r, "-") && r.size() >= 2) {
            std::size_t before = QuorlatSupport::UTF8::previousStart(r, r.size() - 1);
            std::size_t probe = before;
            UChar32 letter = nextCodePoint(r, probe);
            UChar32 first = firstCodePoint(t);
            if (isLetter(letter) && isLowercase(first)) {
                r.pop_back();
                r += t;
                continue;
            }
            if (isLetter(letter) && isUppercase(first)) {
                r += t;
                continue;
            }
        }
        r += ' ';
        r += t;
    }
    return r;
}

bool PDFLineText::looksLikeTableRow(std::string_view text) {
    std::size_t tokens = 0, numeric = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view token = text.substr(i, end - i);
        i = end;
        ++tokens;
        bool hasNumber = false;
        int letters = 0;
        std::size_t j = 0;
        while (j < token.size()) {
            UChar32 c = nextCodePoint(token, j);
            if (isNumeric(c)) hasNumber = true;
            if (isLetter(c)) ++letters;
        }
        if (hasNumber && letters < 2) ++numeric;
    }
    if (tokens < 6) return false;
    return static_cast<double>(numeric) / static_cast<double>(tokens) >= 0.5;
}

}  // namespace CheckCore
