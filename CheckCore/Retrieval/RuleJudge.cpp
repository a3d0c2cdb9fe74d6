/*
 * Judges a claim by rules against the best candidate passage. Its coverage places it in the
 * supported, needs-review or not-found band, using the support and review thresholds. Missing
 * numbers, stronger wording, a removed hedge and a negation difference can each add an issue and
 * lower the verdict. The signals found are attached when any exist, and confidence grows with the
 * coverage's distance from the threshold that decided the band.
 */
#include "CheckCore/Retrieval/RuleJudge.h"

#include <algorithm>

#include "CheckCore/Retrieval/ClaimSignals.h"
#include "CheckCore/Retrieval/Hedges.h"
#include "QuorlatSupport/Cancellation.h"

namespace CheckCore {

JudgeMethod RuleJudge::method() const {
    JudgeMethod m;
    // The rules version is `RuleSet::version` only when hedges are checked; otherwise it is 1.
    m.rules = checksHedges ? RuleSet::version : 1;
    return m;
}

Judgment RuleJudge::judge(const Claim& claim, const std::vector<Candidate>& candidates,
                          const std::vector<PaperIndex>& papers, std::stop_token stop) {
    QuorlatSupport::throwIfCancelled(stop);
    Judgment j;
    j.engine = engine();
    j.method = method();
    j.reused = false;
    // With no candidates there is no evidence to attach: the verdict is not found with low
    // overlap, at fixed confidence 0.5.
    if (candidates.empty()) {
        j.verdict = Verdict::notFound;
        j.issues = {Issue::lowOverlap};
        j.confidence = 0.5;
        return j;
    }

    const double S = supportThreshold, R = reviewThreshold;
    const Candidate& top = candidates.front();
    const double c = top.coverage;
    // The bands; a coverage that is not a number falls in the lowest.
    const bool supportBand = c >= S;
    const bool middleBand = !supportBand && c >= R;

    Verdict verdict = supportBand ? Verdict::supported : middleBand ? Verdict::needsReview : Verdict::notFound;
    std::vector<Issue> issues;
    if (!supportBand) issues.push_back(Issue::lowOverlap);

    std::vector<NumberMention> missing = ClaimSignals::missingNumbers(claim.text, candidates);
    if (!missing.empty()) {
        issues.push_back(Issue::numberMismatch);
        // Missing numbers cap a covered claim at needs review. A middle-band claim whose missing
        // numbers also come back from `unmatchedNumbers` for the cited papers drops to not found.
        verdict = supportBand || middleBand ? Verdict::needsReview : Verdict::notFound;
        if (middleBand && !ClaimSignals::unmatchedNumbers(missing, papers).empty()) verdict = Verdict::notFound;
    }

    std::vector<std::string> wording = ClaimSignals::strongerWording(claim.text, top.paragraph.text);
    // Stronger wording only downgrades a claim that would otherwise be supported; the wording is
    // still recorded as a signal either way.
    if (checksWording && verdict == Verdict::supported && !wording.empty()) {
        issues.push_back(Issue::strongerWording);
        verdict = Verdict::needsReview;
    }

    std::optional<HedgeSignal> hedge;
    if (checksHedges) {
        hedge = Hedges::signal(claim.text, top.paragraph.text);
        if (hedge && (verdict == Verdict::supported || verdict == Verdict::needsReview)) {
            issues.push_back(Issue::hedgeRemoved);
            verdict = Verdict::needsReview;
        }
    }

    // A passage that says the opposite of the claim (one of the two negates
    // the words they share) is never support, however well it covers it.
    if ((verdict == Verdict::supported || verdict == Verdict::needsReview) &&
        ClaimSignals::negationDiffers(claim.text, top.paragraph.text)) {
        issues.push_back(Issue::negationMismatch);
        verdict = Verdict::needsReview;
    }

    JudgmentSignals signals;
    for (const auto& m : missing) signals.missingNumbers.push_back(m.raw);
    signals.strongerWording = std::move(wording);
    signals.hedge = std::move(hedge);
    if (!signals.isEmpty()) j.signals = std::move(signals);

    double confidence = 0;
    switch (verdict) {
        // For example, with S = 0.6 and c = 0.8, confidence is 0.2 × 1.5 + 0.5 = 0.8. Not found
        // mirrors this with the distance below R.
        case Verdict::supported: confidence = std::min(1.0, (c - S) * 1.5 + 0.5); break;
        case Verdict::needsReview: confidence = 0.4; break;
        default: confidence = std::min(1.0, (R - c) * 1.5 + 0.5); break;
    }
    // std::min(1.0, NaN) is 1.0, so a coverage that is not a number gives
    // full confidence in "not found", never a NaN.
    confidence = std::max(confidence, 0.05);

    j.verdict = verdict;
    j.issues = std::move(issues);
    j.evidence = top;
    j.confidence = confidence;
    return j;
}

}  // namespace CheckCore
