// Section lines: positioned fragments -> visual lines in reading order.

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/uregex.h>

#include "QuorlatSupport/Hash.h"
#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/ReferenceSplitter/ReferenceSplitter.h"
#include "ReferenceHealth/ReferenceSplitter/SplitterText.h"
#include "ReferenceHealth/ReferenceText/Characters.h"

namespace ReferenceHealth {

using SplitterText::isBlank;
using SplitterText::isNumeric;
using SplitterText::trimmedWhiteSpace;

namespace {

// A box the geometry rules can work with: finite edges, each edge on the
// right side of its opposite one.
bool hasUsableBox(const TextFragment& f) {
    return std::isfinite(f.minX) && std::isfinite(f.maxX) && std::isfinite(f.minY) && std::isfinite(f.maxY) &&
           f.minX <= f.maxX && f.minY <= f.maxY;
}

bool hasUsableSize(const PageSize& p) {
    return std::isfinite(p.width) && std::isfinite(p.height) && p.width > 0 && p.height > 0;
}

bool matchesLabelOnly(const std::string& text) {
    return ReferenceSplitter::labelOnlyPattern().contains(QuorlatSupport::toUnicode(text));
}

// Label attaching: a fragment that is only a label ([12]) joins the nearest
// fragment to its right on the same line. Marks the labels it uses up.
void attachLabels(std::vector<TextFragment>& page, std::vector<bool>& consumed) {
    const std::size_t n = page.size();
    // Whether a fragment is a label: attaching never turns a fragment into
    // one or out of one (a joined text holds a blank, which no label form
    // allows before its end), so this is computed once.
    std::vector<bool> isLabel(n);
    std::vector<double> centre(n), height(n);
    bool anyLabel = false;
    for (std::size_t i = 0; i < n; ++i) {
        isLabel[i] = matchesLabelOnly(page[i].text);
        anyLabel = anyLabel || isLabel[i];
        centre[i] = (page[i].minY + page[i].maxY) / 2;
        height[i] = page[i].maxY - page[i].minY;
    }
    if (!anyLabel) return;
    for (std::size_t l = 0; l < n; ++l) {
        if (!isLabel[l]) continue;
        const TextFragment& label = page[l];
        const double h = height[l];
        const double cy = centre[l];
        const double reach = 8 * std::max(1.0, h);
        std::optional<std::size_t> winner;
        double best = 0;
        for (std::size_t c = 0; c < n; ++c) {
            if (c == l || isLabel[c]) continue;
            const double gap = page[c].minX - label.maxX;
            if (!(gap > -1 && gap < reach)) continue;
            const double dy = std::fabs(centre[c] - cy);
            if (!(dy < 0.5 * std::max({1.0, h, height[c]}))) continue;
            if (!winner || gap < best) {
                winner = c;
                best = gap;
            }
        }
        if (!winner) continue;
        TextFragment& w = page[*winner];
        if (std::string_view(w.text).starts_with(label.text)) continue;
        w.text = label.text + " " + w.text;
        w.minX = std::min(label.minX, w.minX);
        consumed[l] = true;
    }
}

// Line building: each fragment continues the last line when it sits on its
// baseline just after its end; it never looks further back.
std::vector<TextFragment> buildLines(const std::vector<TextFragment>& page, const std::vector<bool>& consumed,
                                     std::optional<double> twoColumnWidth) {
    std::vector<TextFragment> lines;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (consumed[i]) continue;
        const TextFragment& f = page[i];
        if (!lines.empty()) {
            TextFragment& l = lines.back();
            const double hL = l.maxY - l.minY;
            const double hF = f.maxY - f.minY;
            const double H = std::max({1.0, hL, hF});
            const double shift = std::fabs((l.minY + l.maxY) / 2 - (f.minY + f.maxY) / 2);
            const double gap = f.minX - l.maxX;
            // On a page set in two columns, nothing joins across the gutter.
            const bool acrossGutter =
                twoColumnWidth && l.maxX <= 0.58 * *twoColumnWidth && f.minX >= 0.42 * *twoColumnWidth && gap > 0.5 * H;
            if (shift < 0.35 * H && f.minX >= l.maxX - 0.6 * H && gap < 2.5 * H && !acrossGutter) {
                if (gap >= 0.12 * std::max(1.0, hL)) l.text += ' ';
                l.text += f.text;
                l.maxX = std::max(l.maxX, f.maxX);
                l.minY = std::min(l.minY, f.minY);
                l.maxY = std::max(l.maxY, f.maxY);
                continue;
            }
        }
        lines.push_back(f);
    }
    return lines;
}

// The lines of one two-column page from `first` on, read column by column
// when they come interleaved (a line of the left column, one of the right
// beside it, and so on): the left column's lines, then the right's, each in
// their order. Lines that come block by block stay as they are.
void readColumnByColumn(std::vector<SectionLine>& lines, std::size_t first) {
    // Interleaved: a line of one column followed by one of the other on the
    // same height, again and again.
    std::size_t across = 0;
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        const SectionLine& a = lines[i - 1];
        const SectionLine& b = lines[i];
        if (a.column != b.column && std::fabs(*a.minY - *b.minY) < 0.5 * std::max(*a.height, *b.height)) ++across;
    }
    if (across < 3) return;
    std::stable_partition(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end(),
                          [](const SectionLine& l) { return l.column.value_or(0) == 0; });
}

// What running lines are grouped by: the repeat signature with each run of
// digit marks taken as one, so that a running header keeps its group when
// its page number grows a digit ("A Sample Paper 9", "A Sample Paper 11").
std::string runningKey(std::string_view text) {
    std::string key = ReferenceSplitter::repeatSignature(text);
    key.erase(std::unique(key.begin(), key.end(), [](char a, char b) { return a == '#' && b == '#'; }), key.end());
    return key;
}

struct Band {
    bool tested = false;   // the line could be tested
    bool inBand = false;   // the margin band: above 0.92 or below 0.1 of the page's height
    bool running = false;  // the running band around it: above 0.88 or below 0.12
};

// The line's vertical centre (its bottom edge when it has no height).
double centre(const SectionLine& line) { return line.height ? *line.minY + *line.height / 2 : *line.minY; }

Band band(const SectionLine& line, const ReferenceSplitter::PageTable& pages) {
    if (!line.page || !line.minY) return {};
    auto found = pages.find(*line.page);
    if (found == pages.end()) return {};
    const double hp = found->second.height;
    const double c = centre(line);
    const bool margin = c > 0.92 * hp || c < 0.1 * hp;
    const bool running = c > ReferenceSplitter::runningBandTop * hp || c < ReferenceSplitter::runningBandBottom * hp;
    return {true, margin, running};
}

// A page number set just above or below the margin band (LaTeX puts it 11%
// to 17% up the page, by paper size and class): a number of at most four
// characters that is the lowest or the highest line of its page, in the
// outer fifth of the page's height.
bool isEdgePageNumber(const SectionLine& line, double pageHeight, std::pair<double, double> lowestAndHighest) {
    const double c = centre(line);
    if (c != lowestAndHighest.first && c != lowestAndHighest.second) return false;
    if (!(c < 0.2 * pageHeight || c > 0.8 * pageHeight)) return false;
    const icu::UnicodeString t = QuorlatSupport::toUnicode(QuorlatSupport::trimmingSpacesAndTabs(line.text));
    const TextCharacters::Characters chars(t);
    if (chars.empty() || chars.size() > 4) return false;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (!isNumeric(chars.first(i))) return false;
    return true;
}

}  // namespace

const QuorlatSupport::Regex& ReferenceSplitter::labelOnlyPattern() {
    static const QuorlatSupport::Regex pattern(
        "^(\\[\\d{1,4}\\]|\\(\\d{1,4}\\)|\\d{1,4}\\.?|\\[\\p{L}[\\p{L}+\\-.&' ]{0,14}\\d{2,4}[a-z]?\\])$");
    return pattern;
}

std::vector<SectionLine> ReferenceSplitter::lines(const std::vector<TextFragment>& fragments,
                                                  const std::vector<PageSize>& pages) {
    PageTable table;
    for (const PageSize& p : pages)
        if (hasUsableSize(p)) table.emplace(p.page, p);  // the first entry of a page wins

    std::vector<std::int64_t> order;
    std::unordered_map<std::int64_t, std::vector<TextFragment>> byPage;
    for (const TextFragment& f : fragments) {
        if (!hasUsableBox(f)) continue;
        std::string text = trimmedWhiteSpace(f.text);
        if (text.empty()) continue;
        auto [slot, added] = byPage.try_emplace(f.page);
        if (added) order.push_back(f.page);
        slot->second.push_back(TextFragment{f.page, std::move(text), f.minX, f.maxX, f.minY, f.maxY});
    }

    std::vector<SectionLine> out;
    for (std::int64_t number : order) {
        std::vector<TextFragment>& page = byPage[number];
        std::vector<bool> consumed(page.size(), false);
        attachLabels(page, consumed);

        auto widthOf = [&](const std::vector<TextFragment>& lines) {
            if (auto found = table.find(number); found != table.end()) return found->second.width;
            double right = lines.front().maxX, left = lines.front().minX;
            for (const TextFragment& l : lines) {
                right = std::max(right, l.maxX);
                left = std::min(left, l.minX);
            }
            return right + left;
        };
        // A page whose fragments already stand in two columns keeps its
        // columns apart while lines are built.
        std::optional<double> columnsOfFragments;
        if (const double w = widthOf(page); hasTwoColumns(page, w)) columnsOfFragments = w;
        const std::vector<TextFragment> merged = buildLines(page, consumed, columnsOfFragments);

        const double width = widthOf(merged);
        const bool twoColumns = hasTwoColumns(merged, width);
        const std::size_t first = out.size();
        for (const TextFragment& l : merged) {
            out.push_back(SectionLine{l.text, number, l.minX, l.maxX, l.minY, std::max(l.maxY - l.minY, 1.0),
                                      (twoColumns && l.minX >= 0.42 * width) ? 1 : 0});
        }
        if (twoColumns) readColumnByColumn(out, first);
    }
    return removingRunningLines(out, table);
}

bool ReferenceSplitter::hasTwoColumns(const std::vector<TextFragment>& lines, double width) {
    std::size_t right = 0, left = 0;
    for (const TextFragment& l : lines) {
        if (l.minX >= 0.42 * width && l.maxX > 0.6 * width) ++right;
        if (l.maxX <= 0.58 * width) ++left;
    }
    return right >= 3 && left >= 3;
}

std::string ReferenceSplitter::repeatSignature(std::string_view text) {
    // Printable ASCII (most lines), without the Unicode machinery: the same
    // lower-casing, digits as "#" and blanks folded.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; })) {
        std::string out;
        out.reserve(text.size());
        bool blank = false;
        for (char c : text) {
            if (c == ' ' || c == '\t') {
                blank = true;
                continue;
            }
            if (blank && !out.empty()) out += ' ';
            blank = false;
            out += (c >= '0' && c <= '9') ? '#' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return out;
    }
    const icu::UnicodeString lowered = QuorlatSupport::toUnicode(QuorlatSupport::lowercased(text));
    const TextCharacters::Characters chars(lowered);
    icu::UnicodeString marked;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (isNumeric(chars.first(i)))
            marked.append(u'#');
        else
            marked.append(chars.at(i));
    }
    return TextCharacters::collapseWhiteSpace(QuorlatSupport::toUTF8(marked));
}

std::vector<SectionLine> ReferenceSplitter::removingRunningLines(const std::vector<SectionLine>& lines,
                                                                 const PageTable& pages) {
    if (pages.empty()) return lines;
    Repeats repeats, runningRepeats;
    // Each line's band, and the repeat signature of those in the running
    // band (which holds the margin band).
    std::vector<Band> bands(lines.size());
    std::vector<std::string> signatures(lines.size());
    // The lowest and the highest line centre of every page.
    std::unordered_map<std::int64_t, std::pair<double, double>> extremes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SectionLine& line = lines[i];
        const Band b = bands[i] = band(line, pages);
        if (b.running) {
            signatures[i] = runningKey(line.text);
            runningRepeats[signatures[i]].insert(*line.page);
            if (b.inBand) repeats[signatures[i]].insert(*line.page);
        }
        if (!b.tested) continue;
        const double c = centre(line);
        auto [slot, added] = extremes.try_emplace(*line.page, c, c);
        if (!added) slot->second = {std::min(slot->second.first, c), std::max(slot->second.second, c)};
    }
    std::vector<SectionLine> out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SectionLine& line = lines[i];
        const Band& b = bands[i];
        if (b.inBand && !keepsLine(line, pages, repeats)) continue;
        // A running title set just inside the margin band (journal styles
        // put it at 0.89 to 0.92 of the page): the same line near the edge
        // of 3 or more pages.
        if (b.running && runningRepeats[signatures[i]].size() >= 3) continue;
        if (b.tested && isEdgePageNumber(line, pages.at(*line.page).height, extremes.at(*line.page))) continue;
        out.push_back(line);
    }
    return out;
}

bool ReferenceSplitter::keepsLine(const SectionLine& line, const PageTable& pages, const Repeats& repeats) {
    if (!band(line, pages).inBand) return true;

    const std::string_view trimmed = QuorlatSupport::trimmingSpacesAndTabs(line.text);
    const icu::UnicodeString u = QuorlatSupport::toUnicode(trimmed);
    bool numbersOnly = true;
    for (std::int32_t i = 0; i < u.length() && numbersOnly;) {
        const UChar32 c = u.char32At(i);
        numbersOnly = isNumeric(c) || isBlank(c);
        i += U16_LENGTH(c);
    }
    if (numbersOnly) return false;  // a page number

    static const QuorlatSupport::Regex pageOfPages("^\\d+\\s+(of|/)\\s+\\d+$");
    static const QuorlatSupport::Regex romanNumber("^[ivxlc]+$", UREGEX_CASE_INSENSITIVE);
    if (pageOfPages.contains(u) || romanNumber.contains(u)) return false;

    auto found = repeats.find(runningKey(line.text));
    return found == repeats.end() || found->second.size() < 3;
}

std::size_t ReferenceSplitter::Group::hash() const {
    QuorlatSupport::Hasher h;
    h.add(page);
    h.add(column);
    return h.value();
}

}  // namespace ReferenceHealth
