#pragma once
// The claim-signal checks shared by the rule judge and the model judges:
// claimed numbers that the best passages do not hold, claimed numbers that
// no cited paper holds, and strong wording the evidence lacks.

#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Retrieval/PaperIndex.h"
#include "CheckCore/Text/Numbers.h"

namespace CheckCore {

struct ClaimSignals {
    ClaimSignals() = delete;

    // The 43 strong terms, in order.
    static const std::vector<std::string_view>& strongTerms();

    // Numbers of the text (those written starting with a letter left out)
    // that no candidate near the best one matched: the best candidate and
    // every candidate of the same paper and page whose paragraph index is
    // within one of it.
    static std::vector<NumberMention> missingNumbers(std::string_view text, const std::vector<Candidate>& candidates);
    // The same against every given passage, without the neighbourhood rule.
    static std::vector<NumberMention> missingNumbersInPassages(std::string_view text,
                                                               const std::vector<Candidate>& passages);
    // The mentions that no number anywhere in the papers matches.
    static std::vector<NumberMention> unmatchedNumbers(const std::vector<NumberMention>& mentions,
                                                       const std::vector<PaperIndex>& papers);
    // Strong terms of the claim that the evidence does not use (whole tokens
    // for Latin-script terms; anywhere for CJK terms).
    static std::vector<std::string> strongerWording(std::string_view claim, std::string_view evidence);
    // The claim and the evidence differ in negation around the words they
    // share: of the terms shared by the claim and the evidence sentence that
    // shares the most terms with it, one is negated in one of the two texts
    // and not in the other. A term is negated in a text when each of its
    // occurrences stands a few words after a negation cue ("not", "no",
    // "never", "neither", "nor", "without", "cannot", "fails to", an n't
    // form) in the same clause.
    static bool negationDiffers(std::string_view claim, std::string_view evidence);
};

}  // namespace CheckCore
