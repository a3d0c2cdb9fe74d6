// List styles: which lines of a reference range begin a reference.

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/ReferenceSplitter/ReferenceSplitter.h"
#include "ReferenceHealth/ReferenceSplitter/SplitterText.h"
#include "ReferenceHealth/ReferenceText/Characters.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth {

namespace {

struct GroupHash {
    std::size_t operator()(const ReferenceSplitter::Group& g) const { return g.hash(); }
};

std::size_t characterCount(const std::string& text) {
    return QuorlatSupport::isASCII(text) ? text.size() : QuorlatSupport::graphemeCount(text);
}

bool samePageAndColumn(const SectionLine& a, const SectionLine& b) {
    // A missing column counts as column 0 on both sides.
    return a.page == b.page && a.column.value_or(0) == b.column.value_or(0);
}

// The smallest left edge among the given lines: of those with at least four
// characters if any, else of all; 0 when no line has one.
double marginOf(const std::vector<std::size_t>& indices, const std::vector<SectionLine>& lines) {
    std::optional<double> longest, any;
    for (std::size_t i : indices) {
        const SectionLine& l = lines[i];
        if (!l.minX) continue;
        any = any ? std::min(*any, *l.minX) : *l.minX;
        if (characterCount(l.text) >= 4) longest = longest ? std::min(*longest, *l.minX) : *l.minX;
    }
    return longest.value_or(any.value_or(0));
}

bool hasYear(const std::string& text) { return !ReferenceText::years(text).empty(); }

}  // namespace

const QuorlatSupport::Regex& ReferenceSplitter::numberLabelPattern() {
    static const QuorlatSupport::Regex pattern(
        "^\\s*(?:\\[(\\d{1,4})[a-z]?\\]|\\((\\d{1,4})\\)|(\\d{1,4})\\.(?=\\s|\\p{Lu}|$)|(\\d{1,4})\\s(?=\\p{Lu}))");
    return pattern;
}

const QuorlatSupport::Regex& ReferenceSplitter::alphaLabelPattern() {
    // Matches labels such as "[Smi19] " or "[LeCun+15] ": a letter, up to 14 name characters, 2 to
    // 4 digits, an optional letter, a closing bracket and whitespace.
    static const QuorlatSupport::Regex pattern("^\\[\\p{L}[\\p{L}+\\-.&' ]{0,14}\\d{2,4}[a-z]?\\]\\s");
    return pattern;
}

const QuorlatSupport::Regex& ReferenceSplitter::authorStartPattern() {
    // The alternatives, in order, are: "Surname, J." or "Surname, Given"; "J. K. Surname"; a given
    // name, optional initials and middle name, and a surname followed by a comma, " and " or ". ";
    // "Surname JK," or "Surname JK."; and "Surname et al".
    static const QuorlatSupport::Regex pattern(
        "^(\\p{Lu}[\\p{L}'’\\-]+,\\s*(\\p{Lu}\\.|\\p{Lu}[\\p{Ll}]+)"
        "|\\p{Lu}\\.(\\s?\\p{Lu}\\.)*\\s*(-\\p{Lu}\\.)?\\s*\\p{Lu}[\\p{L}'’\\-]+"
        "|\\p{Lu}[\\p{Ll}'’\\-]+\\s+(\\p{Lu}\\.\\s*)*(\\p{Lu}[\\p{L}'’\\-]+\\s+)?\\p{Lu}[\\p{L}'’\\-]+(,|\\s+and\\s|\\."
        "\\s)"
        "|\\p{Lu}[\\p{L}'’\\-]+\\s+\\p{Lu}{1,3}[,.]"
        "|\\p{Lu}[\\p{L}\\-]+\\s+et al)");
    return pattern;
}

std::optional<std::int64_t> ReferenceSplitter::labelNumber(std::string_view text) {
    const icu::UnicodeString u = QuorlatSupport::toUnicode(text);
    auto m = numberLabelPattern().matcher(u);
    UErrorCode status = U_ZERO_ERROR;
    if (!m || !m->find(status) || U_FAILURE(status)) return std::nullopt;
    // The first group that took part supplies the digits. Values of 1500 or more are rejected, so
    // a line starting "2019. Title" yields no label.
    for (int g = 1; g <= 4; ++g) {
        status = U_ZERO_ERROR;
        if (m->start(g, status) < 0 || U_FAILURE(status)) continue;
        const std::string digits = QuorlatSupport::toUTF8(m->group(g, status));
        if (U_FAILURE(status)) continue;
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc() && end == digits.data() + digits.size() && value < 1500) return value;
    }
    return std::nullopt;
}

std::optional<ReferenceSplitter::StartSet> ReferenceSplitter::numberedStarts(const std::vector<SectionLine>& lines) {
    std::int64_t expected = 0;
    bool first = true;
    std::size_t labelled = 0;
    StartSet starts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::int64_t> v = labelNumber(lines[i].text);
        if (!v) continue;
        ++labelled;
        // A label is accepted if it is the first, if it equals the expected next number, if it is
        // 1 after more than three starts, or if it skips ahead by at most 2. In 1, 2, 3, 5, the 5
        // is accepted; in 1, 2, 17, the 17 is not.
        const bool accepted =
            first || *v == expected || (*v == 1 && starts.size() > 3) || (expected < *v && *v <= expected + 2);
        if (accepted) {
            starts.insert(i);
            expected = *v + 1;
        }
        first = false;
    }
    // The result needs at least 3 starts, at least 70% of the labelled lines accepted, and at most
    // 8 lines per start.
    if (starts.size() < 3 || static_cast<double>(starts.size()) < 0.7 * static_cast<double>(labelled) ||
        static_cast<double>(lines.size()) / static_cast<double>(starts.size()) > 8)
        return std::nullopt;
    return starts;
}

ReferenceSplitter::StartSet ReferenceSplitter::alphaStarts(const std::vector<SectionLine>& lines) {
    StartSet starts;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (alphaLabelPattern().contains(QuorlatSupport::toUnicode(lines[i].text))) starts.insert(i);
    return starts;
}

std::vector<std::vector<std::size_t>> ReferenceSplitter::indentClusters(const std::vector<std::size_t>& indices,
                                                                        const std::vector<SectionLine>& lines,
                                                                        double tolerance) {
    auto left = [&](std::size_t i) { return lines[i].minX.value_or(0); };
    std::vector<std::size_t> sorted = indices;
    // Lines are ordered by left edge, with a missing minX counted as 0, and a new cluster begins
    // where the step between neighbours exceeds the tolerance. With tolerance 40, edges 50, 52, 70
    // and 300 give {50, 52, 70} and {300}. Each cluster is then put back in line order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return left(a) < left(b); });
    std::vector<std::vector<std::size_t>> clusters;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        if (k == 0 || left(sorted[k]) - left(sorted[k - 1]) > tolerance) clusters.emplace_back();
        clusters.back().push_back(sorted[k]);
    }
    for (auto& cluster : clusters) std::sort(cluster.begin(), cluster.end());
    return clusters;
}

double ReferenceSplitter::leftMargin(const std::vector<SectionLine>& lines) {
    std::vector<std::size_t> all(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) all[i] = i;
    return marginOf(all, lines);
}

std::optional<ReferenceSplitter::StartSet> ReferenceSplitter::hangingIndentStarts(
    const std::vector<SectionLine>& lines) {
    // Without a page and a left edge on every line, no hanging indent is judged.
    for (const SectionLine& l : lines)
        if (!l.page || !l.minX) return std::nullopt;

    std::vector<Group> order;
    std::unordered_map<Group, std::vector<std::size_t>, GroupHash> groups;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are grouped by page and column, and the groups are visited in first-seen order.
        const Group g{*lines[i].page, lines[i].column.value_or(0)};
        auto [slot, added] = groups.try_emplace(g);
        if (added) order.push_back(g);
        slot->second.push_back(i);
    }

    StartSet starts;
    std::size_t continuations = 0;
    for (const Group& g : order) {
        const std::vector<std::size_t>& members = groups[g];
        std::vector<double> heights;
        for (std::size_t i : members)
            if (lines[i].height) heights.push_back(*lines[i].height);
        const std::optional<double> m = median(std::move(heights));
        // Tolerances follow the median line height. For a height of 10, starts lie within 4.5 of
        // the margin and clusters break at gaps over 60. With no heights, the values are 4.5 and
        // 60.
        const double startTolerance = m ? 0.45 * *m : 4.5;
        const double clusterTolerance = m ? std::max(6 * *m, 40.0) : 60.0;
        for (const std::vector<std::size_t>& cluster : indentClusters(members, lines, clusterTolerance)) {
            const bool hasText = std::any_of(cluster.begin(), cluster.end(),
                                             [&](std::size_t i) { return characterCount(lines[i].text) >= 4; });
            // A cluster with no line of four or more characters counts every line as a
            // continuation.
            if (!hasText) {
                continuations += cluster.size();
                continue;
            }
            const double margin = marginOf(cluster, lines);
            for (std::size_t i : cluster) {
                if (*lines[i].minX - margin < startTolerance)
                    starts.insert(i);
                else
                    ++continuations;
            }
        }
    }
    const std::size_t n = starts.size();
    if (n < 2) return std::nullopt;
    // At least 2 starts are required. Up to 5 starts need 2 continuations; more need n/3 by
    // integer division, so 10 starts need 3.
    if (n <= 5 ? continuations >= 2 : continuations >= n / 3) return starts;
    return std::nullopt;
}

std::optional<ReferenceSplitter::StartSet> ReferenceSplitter::gapStarts(const std::vector<SectionLine>& lines) {
    for (const SectionLine& l : lines)
        if (!l.minY) return std::nullopt;

    std::vector<double> steps;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const SectionLine& a = lines[i - 1];
        const SectionLine& b = lines[i];
        // Steps are measured only between consecutive lines on the same page and column where the
        // earlier line's minY is larger.
        if (samePageAndColumn(a, b) && *a.minY > *b.minY) steps.push_back(*a.minY - *b.minY);
    }
    const std::optional<double> m = median(std::move(steps));
    if (!m || !(*m > 0)) return std::nullopt;
    // A gap must exceed 1.35 times the median step; for a median of 12, that means over 16.2.
    const double threshold = 1.35 * *m;

    StartSet starts;
    std::size_t gapCount = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const SectionLine& a = lines[i - 1];
        const SectionLine& b = lines[i];
        if (samePageAndColumn(a, b) && *a.minY > *b.minY) {
            if (*a.minY - *b.minY > threshold) {
                starts.insert(i);
                ++gapCount;
            }
        } else if (startsAuthorEntry(b.text, a.text)) {
            starts.insert(i);
        }
    }
    // At least 2 gaps are required, making up at least 8% of the lines; 50 lines need 4.
    if (gapCount < 2 || static_cast<double>(gapCount) < 0.08 * static_cast<double>(lines.size())) return std::nullopt;
    return starts;
}

ReferenceSplitter::StartSet ReferenceSplitter::textStarts(const std::vector<SectionLine>& lines) {
    StartSet starts;
    if (lines.empty()) return starts;
    // A new entry is started only after a year has appeared in the current entry. yearSeen then
    // resets to whether the starting line itself has a year.
    bool yearSeen = hasYear(lines[0].text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (yearSeen && startsAuthorEntry(lines[i].text, lines[i - 1].text)) {
            starts.insert(i);
            yearSeen = hasYear(lines[i].text);
        } else if (hasYear(lines[i].text)) {
            yearSeen = true;
        }
    }
    return starts;
}

bool ReferenceSplitter::startsAuthorEntry(std::string_view line, std::string_view previous) {
    const std::string_view p = QuorlatSupport::trimmingSpacesAndTabs(previous);
    if (p.empty()) return false;
    const UChar32 last = SplitterText::lastCodePoint(QuorlatSupport::toUnicode(p));
    // The previous line must end with . ) ] or a digit. It must not end in "et al." or " In:", or
    // with initials, since those lines usually run on into the next.
    if (last != '.' && last != ')' && last != ']' && !SplitterText::isNumeric(last)) return false;
    if (p.ends_with("et al.") || p.ends_with(" In:")) return false;
    const std::vector<std::string> words = TextCharacters::blankSeparated(p);
    if (!words.empty() && ReferenceText::isInitials(words.back())) return false;
    return authorStartPattern().contains(QuorlatSupport::toUnicode(line));
}

}  // namespace ReferenceHealth
