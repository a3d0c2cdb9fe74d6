#include "ReferenceHealth/ReferenceText/Similarity.h"

#include <algorithm>

#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/ReferenceText/Characters.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth::Similarity {

namespace {

std::size_t characterCount(std::string_view text) {
    return QuorlatSupport::isASCII(text) ? text.size() : QuorlatSupport::graphemeCount(text);
}

std::size_t blankSeparatedCount(std::string_view text) {
    std::size_t count = 0;
    bool inPiece = false;
    for (char c : text) {
        if (c == ' ') {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            ++count;
        }
    }
    return count;
}

}  // namespace

const std::vector<std::string>& subtitleSeparators() {
    static const std::vector<std::string> separators{": ", " \u2014 ", " \u2013 ", " - ", ". ", "? "};
    return separators;
}

namespace {

// Levenshtein distance over two sequences, two rows of memory.
template <typename Sequence>
double ratioOf(const Sequence& x, const Sequence& y) {
    std::vector<std::size_t> previous(y.size() + 1), current(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            std::size_t substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    const double distance = static_cast<double>(previous[y.size()]);
    return 1.0 - distance / static_cast<double>(std::max(x.size(), y.size()));
}

bool isPlainASCII(std::string_view s) {
    // ASCII without CR (CR LF would be one character).
    for (unsigned char c : s)
        if (c >= 0x80 || c == '\r') return false;
    return true;
}

}  // namespace

double levenshteinRatio(std::string_view a, std::string_view b) {
    if (a.empty()) return b.empty() ? 1.0 : 0.0;
    if (b.empty()) return 0.0;
    if (isPlainASCII(a) && isPlainASCII(b)) return ratioOf(a, b);
    return ratioOf(TextCharacters::composedCharacters(a), TextCharacters::composedCharacters(b));
}

std::string mainTitle(std::string_view title) {
    const std::string t = ReferenceText::dropRetractedPrefix(ReferenceText::stripMarkup(title)).first;
    for (const std::string& separator : subtitleSeparators()) {
        std::size_t at = t.find(separator);
        if (at == std::string::npos) continue;
        std::string_view head = std::string_view(t).substr(0, at);
        if (ReferenceText::words(head).size() > 1) return ReferenceText::titleKey(head);
    }
    return ReferenceText::titleKey(t);
}

double prefixScore(std::string_view a, std::string_view b) {
    const std::size_t lengthA = characterCount(a), lengthB = characterCount(b);
    const bool aIsShorter = lengthA <= lengthB;
    const std::string_view shorter = aIsShorter ? a : b, longer = aIsShorter ? b : a;
    const std::size_t shorterLength = aIsShorter ? lengthA : lengthB, longerLength = aIsShorter ? lengthB : lengthA;
    if (blankSeparatedCount(shorter) < 4) return 0;
    if (static_cast<double>(shorterLength) < 0.6 * static_cast<double>(longerLength)) return 0;
    if (longer.substr(0, shorter.size()) != shorter) return 0;
    return 0.92;
}

double title(std::string_view reference, std::string_view candidate,
             const std::optional<std::string_view>& theirSubtitle) {
    const std::string refKey = ReferenceText::titleKey(reference);
    const std::string refMain = mainTitle(reference);
    const std::string candMain = mainTitle(candidate);

    std::vector<std::string> variants{ReferenceText::titleKey(candidate)};
    if (theirSubtitle && !theirSubtitle->empty())
        variants.push_back(ReferenceText::titleKey(std::string(candidate) + " " + std::string(*theirSubtitle)));

    double best = 0;
    std::optional<double> mainRatio;  // refKey against candMain, the same for every variant
    for (const std::string& v : variants) {
        if (v.empty()) continue;
        best = std::max(best, levenshteinRatio(refKey, v));
        if (!refMain.empty() && refMain != refKey) best = std::max(best, levenshteinRatio(refMain, v));
        if (!candMain.empty() && candMain != v) {
            if (!mainRatio) mainRatio = levenshteinRatio(refKey, candMain);
            best = std::max(best, *mainRatio);
        }
        best = std::max(best, prefixScore(refKey, v));
    }
    return best;
}

Coverage coverage(const std::vector<std::string>& of, const std::vector<std::string>& in) {
    if (of.empty() || in.empty()) return {};

    std::string joinedOf, joinedIn;
    for (const std::string& w : of) joinedOf += w;
    for (const std::string& w : in) joinedIn += w;
    if (characterCount(joinedOf) >= 12) {
        if (std::size_t offset = joinedIn.find(joinedOf); offset != std::string::npos) {
            std::size_t total = 0;
            for (std::size_t k = 0; k < in.size(); ++k) {
                total += in[k].size();
                if (offset < total) return {1.0, k};
            }
        }
    }

    // Longest common subsequence, filled from the ends so it can be traced
    // forwards.
    const std::size_t n = of.size(), m = in.size();
    std::vector<std::size_t> table((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return table[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = of[i] == in[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));

    std::vector<std::size_t> matched;
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (of[i] == in[j] && at(i, j) == at(i + 1, j + 1) + 1) {
            matched.push_back(j);
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    if (matched.empty()) return {};
    const double count = static_cast<double>(matched.size());
    const double span = static_cast<double>(matched.back() - matched.front() + 1);
    double score = count / static_cast<double>(n);
    // Matches scattered over a long stretch count less.
    if (span > 2 * count + 3) score *= (2 * count + 3) / span;
    return {score, matched.front()};
}

bool abbreviatesWord(std::string_view shortWord, std::string_view fullWord) {
    if (shortWord == fullWord) return true;
    return TextCharacters::WordCharacters(shortWord).abbreviates(TextCharacters::WordCharacters(fullWord));
}

}  // namespace ReferenceHealth::Similarity
