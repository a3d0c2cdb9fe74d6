#include "CheckCore/Retrieval/ClaimSignals.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "CheckCore/Retrieval/Hedges.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Characters.h"

namespace CheckCore {

using QuorlatSupport::Characters;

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

// How many words after a negation cue it still reaches: "does not
// provide", "did not in general provide".
constexpr std::size_t kNegationReach = 4;

// The clauses of a text: pieces between commas, semicolons, colons,
// brackets and dashes, so that a negation in one clause does not reach the
// words of the next.
std::vector<std::string_view> clauses(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t width = 0;
        switch (text[i]) {
            case ',':
            case ';':
            case ':':
            case '(':
            case ')':
            case '[':
            case ']': width = 1; break;
            default:
                // En dash and em dash (U+2013, U+2014).
                if (text.compare(i, 3, "\xE2\x80\x93") == 0 || text.compare(i, 3, "\xE2\x80\x94") == 0) width = 3;
        }
        if (width == 0) continue;
        if (i > start) out.push_back(text.substr(start, i - start));
        start = i + width;
        i = start - 1;
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// The number of words the negation cue starting at words[i] takes, 0 when
// there is none: "not" (but not "not only", "not just", "not merely"),
// "no", "never", "neither", "nor", "without", "cannot", "fail(s/ed/ing)
// to", and the "t" of an n't form ("doesn't" reads as "doesn" "t").
std::size_t negationCue(const std::vector<std::string>& words, std::size_t i) {
    const std::string& w = words[i];
    const bool last = i + 1 == words.size();
    if (w == "not") {
        if (!last && (words[i + 1] == "only" || words[i + 1] == "just" || words[i + 1] == "merely")) return 0;
        return 1;
    }
    if (w == "no" || w == "never" || w == "neither" || w == "nor" || w == "without" || w == "cannot") return 1;
    if ((w == "fail" || w == "fails" || w == "failed" || w == "failing") && !last && words[i + 1] == "to") return 2;
    if (w.size() > 3 && w.compare(w.size() - 3, 3, "n't") == 0) return 1;
    if (w == "t" && i > 0 && !words[i - 1].empty() && words[i - 1].back() == 'n') return 1;
    return 0;
}

// The shared terms that the text negates: every occurrence of the term
// (as an index term) lies within the reach of a negation cue of its clause.
// A term the text also states plainly somewhere is not negated.
std::unordered_set<std::string> negatedTerms(std::string_view text, const std::unordered_set<std::string>& shared) {
    struct Count {
        std::size_t occurrences = 0, negated = 0;
    };
    std::unordered_map<std::string, Count> counts;
    for (std::string_view clause : clauses(text)) {
        std::vector<std::string> words = Tokenizer::words(clause);
        std::size_t reachEnd = 0;  // words before this index are within a cue's reach
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (std::size_t cue = negationCue(words, i)) {
                reachEnd = std::max(reachEnd, std::min(words.size(), i + cue + kNegationReach));
                i += cue - 1;
                continue;
            }
            if (Tokenizer::isStopWord(words[i])) continue;
            auto it = shared.find(Tokenizer::stem(words[i]));
            if (it == shared.end()) continue;
            Count& c = counts[*it];
            ++c.occurrences;
            if (i < reachEnd) ++c.negated;
        }
    }
    std::unordered_set<std::string> out;
    for (const auto& [term, c] : counts)
        if (c.occurrences > 0 && c.negated == c.occurrences) out.insert(term);
    return out;
}

}  // namespace

bool ClaimSignals::negationDiffers(std::string_view claim, std::string_view evidence) {
    std::vector<std::string> claimTerms = Tokenizer::terms(claim);
    const std::unordered_set<std::string> q(claimTerms.begin(), claimTerms.end());
    // The evidence sentence that shares the most distinct terms with the
    // claim (the earlier one on a tie) and the terms it shares.
    std::string sentence;
    std::unordered_set<std::string> shared;
    for (std::string& s : Hedges::sentences(evidence)) {
        std::vector<std::string> terms = Tokenizer::terms(s);
        std::unordered_set<std::string> common;
        for (std::string& t : terms)
            if (q.count(t)) common.insert(std::move(t));
        if (common.size() > shared.size()) {
            sentence = std::move(s);
            shared = std::move(common);
        }
    }
    if (shared.empty()) return false;
    return negatedTerms(claim, shared) != negatedTerms(sentence, shared);
}

const std::vector<std::string_view>& ClaimSignals::strongTerms() {
    static const std::vector<std::string_view> terms{
        "all",          "always",     "never",     "every",       "any",        "guarantee",
        "guarantees",   "guaranteed", "prove",     "proves",      "proved",     "proven",
        "completely",   "entirely",   "eliminate", "eliminates",  "eliminated", "cause",
        "causes",       "caused",     "solely",    "universally", "invariably", "definitively",
        "conclusively", "certainly",  "must",      "impossible",  "no other",   "outperforms all",
        "best",         "perfect",    "perfectly", "fully",       "establish",  "establishes",
        "必ず",         "すべて",     "全て",      "常に",        "証明",       "唯一",
        "完全に"};
    return terms;
}

std::vector<NumberMention> ClaimSignals::missingNumbers(std::string_view text,
                                                        const std::vector<Candidate>& candidates) {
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
