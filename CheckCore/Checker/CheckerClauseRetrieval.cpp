// Clause retrieval: a long claim is cut into two or three clauses, each
// clause's best passage is promoted right behind the best passage for the
// whole claim.
#include <algorithm>
#include <array>

#include "CheckCore/Checker/Checker.h"
#include "CheckCore/Retrieval/PaperIndex.h"
#include "CheckCore/Text/Numbers.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/Hash.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

// ";", "；", ",", "，", "、"
constexpr std::array<std::string_view, 5> separators{";", "\xEF\xBC\x9B", ",", "\xEF\xBC\x8C", "\xE3\x80\x81"};

// At most five words (pieces between U+0020 spaces, as passage packing
// counts them); with CJK, fewer than 15 characters.
bool isShort(std::string_view s) {
    // CJK text has no spaces between words, so its length is measured in grapheme clusters
    // instead.
    if (QuorlatSupport::containsCJK(s)) return QuorlatSupport::graphemeCount(s) < 15;
    return PaperIndex::wordCount(s) <= 5;
}

// Always joins with a comma, whatever separator stood there: the pieces of "a; b" become "a, b".
std::string joined(std::string_view a, std::string_view b) {
    std::string out(a);
    out += ", ";
    out += b;
    return out;
}

// The text cut at every separator; empty pieces are dropped later.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    std::size_t i = 0;
    // Scans byte by byte and compares each multi-byte separator as a whole byte sequence; the tail
    // is always pushed, so n separators give n+1 pieces, and "a,,b" gives "a", "", "b".
    while (i < text.size()) {
        std::size_t matched = 0;
        for (std::string_view sep : separators)
            if (text.compare(i, sep.size(), sep) == 0) {
                matched = sep.size();
                break;
            }
        if (matched == 0) {
            ++i;
            continue;
        }
        out.push_back(text.substr(start, i - start));
        i += matched;
        start = i;
    }
    out.push_back(text.substr(start));
    return out;
}

}  // namespace

std::vector<std::string> Checker::clauses(std::string_view text) {
    std::vector<std::string> list;
    for (std::string_view piece : pieces(text)) {
        piece = QuorlatSupport::trimmingSpacesAndTabs(piece);
        if (piece.empty()) continue;
        // A short clause absorbs the next piece, and keeps absorbing while still short; pieces of
        // 8, 2 and 9 words become [8 words, "2 words, 9 words"].
        if (!list.empty() && isShort(list.back())) {
            list.back() = joined(list.back(), piece);
        } else {
            list.emplace_back(piece);
        }
    }
    // A short last clause has nothing left to absorb, so it is joined to its predecessor.
    if (list.size() > 1 && isShort(list.back())) {
        std::string last = std::move(list.back());
        list.pop_back();
        list.back() = joined(list.back(), last);
    }
    // Beyond three clauses, the adjacent pair with the smallest combined grapheme count is merged,
    // the leftmost on ties, until three remain.
    while (list.size() > 3) {
        std::vector<std::size_t> sizes;
        sizes.reserve(list.size());
        for (const auto& c : list) sizes.push_back(QuorlatSupport::graphemeCount(c));
        std::size_t best = 0;
        for (std::size_t i = 1; i + 1 < list.size(); ++i)
            if (sizes[i] + sizes[i + 1] < sizes[best] + sizes[best + 1]) best = i;
        list[best] = joined(list[best], list[best + 1]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    // A claim that does not split into two or more clauses gets no clause retrieval; a three-word
    // piece followed by one more piece collapses into one clause and returns empty.
    if (list.size() < 2) return {};
    return list;
}

// Two candidates are the same passage when key, page, paragraph index and text all compare equal
// through fieldEqual.
bool Checker::sameIdentity(const Candidate& a, const Candidate& b) {
    return QuorlatSupport::fieldEqual(a.key, b.key) && a.paragraph.page == b.paragraph.page &&
           a.paragraph.index == b.paragraph.index && QuorlatSupport::fieldEqual(a.paragraph.text, b.paragraph.text);
}

std::vector<Candidate> Checker::widenedByClauses(std::string_view claimText, const std::vector<PaperIndex>& papers,
                                                 const std::vector<Candidate>& whole) const {
    const std::vector<std::string> clauseList = clauses(claimText);
    // Without clauses or whole-claim candidates the list is returned unchanged.
    if (clauseList.empty() || whole.empty()) return whole;
    const std::vector<NumberMention> claimNumbers = Numbers::mentions(claimText);

    auto holds = [](const std::vector<Candidate>& list, const Candidate& c) {
        return std::any_of(list.begin(), list.end(), [&](const Candidate& x) { return sameIdentity(x, c); });
    };

    // The whole claim's best passage stays first.
    std::vector<Candidate> merged{whole.front()};
    for (const std::string& clause : clauseList) {
        // Each clause is ranked like a claim; with no stored vector for the clause text this falls
        // back to lexical ranking.
        std::vector<Candidate> ranked = candidates(clause, papers);
        if (ranked.empty()) continue;
        Candidate& top = ranked.front();
        if (holds(merged, top)) continue;
        auto inWhole =
            std::find_if(whole.begin(), whole.end(), [&](const Candidate& x) { return sameIdentity(x, top); });
        if (inWhole != whole.end()) {
            merged.push_back(*inWhole);  // with the whole claim's scores
            continue;
        }
        // A passage only the clause found: its numbers are matched against
        // the whole claim's.
        const auto passageNumbers = Numbers::mentions(top.paragraph.text);
        top.matchedNumbers.clear();
        for (const NumberMention& stated : claimNumbers) {
            const bool found = std::any_of(passageNumbers.begin(), passageNumbers.end(),
                                           [&](const NumberMention& n) { return Numbers::matches(stated, n); });
            if (found) top.matchedNumbers.push_back(stated.raw);
        }
        merged.push_back(std::move(top));
    }
    // The rest of the whole claim's list follows in its order without repeats; the result may
    // exceed topK, and prepare's cut then drops whole-claim passages from the end.
    for (const Candidate& c : whole)
        if (!holds(merged, c)) merged.push_back(c);
    return merged;
}

}  // namespace CheckCore
