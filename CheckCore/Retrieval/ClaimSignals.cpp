#include "CheckCore/Retrieval/ClaimSignals.h"

#include <cstdlib>

#include "CheckCore/Readers/Characters.h"
#include "CheckCore/Retrieval/Hedges.h"

namespace CheckCore {

namespace {

// Mentions of the text, without those whose raw text starts with a letter
// (written-out numbers such as "five"); an empty raw text is kept.
std::vector<NumberMention> claimedNumbers(std::string_view text) {
    std::vector<NumberMention> out;
    for (NumberMention& m : Numbers::mentions(text)) {
        if (!m.raw.empty()) {
            Characters first(std::string_view(m.raw).substr(0, std::min<std::size_t>(m.raw.size(), 8)));
            if (!first.empty() && first.isLetter(std::size_t{0})) continue;
        }
        out.push_back(std::move(m));
    }
    return out;
}

bool anyMatched(const std::string& raw, const std::vector<const Candidate*>& group) {
    for (const Candidate* c : group)
        for (const auto& m : c->matchedNumbers)
            if (m == raw) return true;
    return false;
}

// The claimed numbers of the text that no candidate of the group matched.
std::vector<NumberMention> unmatchedBy(std::string_view text, const std::vector<const Candidate*>& group) {
    std::vector<NumberMention> missing;
    for (NumberMention& m : claimedNumbers(text))
        if (!anyMatched(m.raw, group)) missing.push_back(std::move(m));
    return missing;
}

}  // namespace

const std::vector<std::string_view>& ClaimSignals::strongTerms() {
    static const std::vector<std::string_view> terms{
        "all", "always", "never", "every", "any", "guarantee", "guarantees", "guaranteed", "prove", "proves",
        "proved", "proven", "completely", "entirely", "eliminate", "eliminates", "eliminated", "cause", "causes",
        "caused", "solely", "universally", "invariably", "definitively", "conclusively", "certainly", "must",
        "impossible", "no other", "outperforms all", "best", "perfect", "perfectly", "fully", "establish",
        "establishes", "必ず", "すべて", "全て", "常に", "証明", "唯一", "完全に"};
    return terms;
}

std::vector<NumberMention> ClaimSignals::missingNumbers(std::string_view text, const std::vector<Candidate>& candidates) {
    // The best candidate and those near it (the loop takes the best one too).
    std::vector<const Candidate*> group;
    if (!candidates.empty()) {
        const Candidate& top = candidates.front();
        for (const Candidate& c : candidates)
            if (c.key == top.key && std::llabs(c.paragraph.index - top.paragraph.index) <= 1 &&
                c.paragraph.page == top.paragraph.page)
                group.push_back(&c);
    }
    return unmatchedBy(text, group);
}

std::vector<NumberMention> ClaimSignals::missingNumbersInPassages(std::string_view text,
                                                                  const std::vector<Candidate>& passages) {
    std::vector<const Candidate*> all;
    for (const Candidate& c : passages) all.push_back(&c);
    return unmatchedBy(text, all);
}

std::vector<NumberMention> ClaimSignals::unmatchedNumbers(const std::vector<NumberMention>& mentions,
                                                          const std::vector<PaperIndex>& papers) {
    std::vector<NumberMention> out;
    for (const NumberMention& m : mentions) {
        bool found = false;
        for (const PaperIndex& paper : papers) {
            for (const NumberMention& n : paper.allNumbers())
                if (Numbers::matches(m, n)) {
                    found = true;
                    break;
                }
            if (found) break;
        }
        if (!found) out.push_back(m);
    }
    return out;
}

std::vector<std::string> ClaimSignals::strongerWording(std::string_view claim, std::string_view evidence) {
    // The hedge phrase test, except that CJK terms are looked for in the
    // token line too, not in a folded text.
    const std::string claimLine = Hedges::tokenLine(claim);
    const std::string evidenceLine = Hedges::tokenLine(evidence);
    std::vector<std::string> out;
    for (std::string_view term : strongTerms())
        if (Hedges::occurs(term, claimLine, claimLine) && !Hedges::occurs(term, evidenceLine, evidenceLine))
            out.emplace_back(term);
    return out;
}

}  // namespace CheckCore
