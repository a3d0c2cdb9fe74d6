#include "CheckCore/Session/RunTrail.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "CheckCore/Session/TrailLocks.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

namespace {

// The checks of the claims as far as the pairing with the previous trail
// reads them (claim hash, text, cite keys), built as Check::fromResult
// builds them; a check whose evidence names another key than its claim's
// only key makes the first save pair again.
std::vector<Trail::Check> claimChecks(const std::vector<Claim>& claims) {
    std::vector<Trail::Check> checks;
    checks.reserve(claims.size());
    for (const auto& claim : claims) {
        std::vector<std::string> keys = claim.keys();
        Trail::Check& c = checks.emplace_back();
        c.claimText = claim.text;
        c.claimHash = Trail::inputHash(claim.text, keys);
        if (!keys.empty()) c.citeKey = keys.front();
        if (keys.size() >= 2) c.citeKeys = std::move(keys);
    }
    return checks;
}

}  // namespace

RunTrail::RunTrail(const CheckRequest& request, std::string manuscriptID, CheckMode mode, JudgeMethod method)
    : request_(request),
      manuscriptID_(std::move(manuscriptID)),
      mode_(mode),
      method_(std::move(method)),
      carryOver_(request.previous) {
    built_.reserve(request.manuscript.claims.size());  // a result per claim
    trail_.checks.reserve(request.manuscript.claims.size());
    // Both now rather than in the first save: the pairing with the previous
    // trail and the examination of the file at the trail's place.
    if (request.previous) carryOver_.pairAhead(claimChecks(request.manuscript.claims));
    if (request.trailURL) {
        file_.emplace(*request.trailURL);
        file_->examine();
    }
}

namespace {

// Whether two passages give the same passage digest and evidence: the
// members a check reads, byte for byte (canonically equivalent texts give
// other quotes and digests).
bool samePassage(const Candidate& a, const Candidate& b) {
    return a.paragraph.index == b.paragraph.index && a.paragraph.page == b.paragraph.page && a.key == b.key &&
           a.paragraph.text == b.paragraph.text;
}

bool samePassages(const std::vector<Candidate>& a, const std::vector<Candidate>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), samePassage);
}

// The members of a reference a check reads.
bool samePaper(const Reference& a, const Reference& b) {
    return a.key == b.key && a.doi == b.doi && a.libraryID == b.libraryID && a.familyRef == b.familyRef;
}

// Whether two results give the same check: every member the check is built
// from is equal (some compared whole, which at worst builds a check again).
bool sameSource(const CheckResult& a, const CheckResult& b) {
    if (a.claim.text != b.claim.text || !(a.claim.location == b.claim.location) ||
        a.claim.works.size() != b.claim.works.size())
        return false;
    for (std::size_t i = 0; i < a.claim.works.size(); ++i)
        if (a.claim.works[i].key != b.claim.works[i].key) return false;
    const Judgment& x = a.judgment;
    const Judgment& y = b.judgment;
    if (a.stage != b.stage || a.reusedFrom != b.reusedFrom || x.verdict != y.verdict || x.issues != y.issues ||
        x.reused != y.reused || x.inputHash != y.inputHash || !(x.method == y.method) || !(x.signals == y.signals) ||
        !(x.modelAnswer == y.modelAnswer))
        return false;
    if (x.evidence.has_value() != y.evidence.has_value() || (x.evidence && !samePassage(*x.evidence, *y.evidence)))
        return false;
    return std::equal(a.references.begin(), a.references.end(), b.references.begin(), b.references.end(), samePaper) &&
           samePassages(a.candidates, b.candidates);
}

}  // namespace

void RunTrail::updateCheck(std::size_t index, const CheckResult& result) {
    if (built_.size() <= index) {
        built_.resize(index + 1);
        trail_.checks.resize(index + 1);
    }
    auto& built = built_[index];
    Trail::Check& check = trail_.checks[index];
    if (built && sameSource(built->source, result)) {
        // What the carry-over and the user's decisions set at the last save.
        if (check.id != built->id) check.id = built->id;
        if (check.judgedIn != built->judgedIn) check.judgedIn = built->judgedIn;
        if (check.userDecision.status != Trail::UserDecision::Status::pending || !check.userDecision.note.empty() ||
            check.userDecision.date || check.userDecision.carriedOver || check.userDecision.evidence ||
            !check.userDecision.unknownKeys.empty())
            check.userDecision = Trail::UserDecision::pending();
        check.unknownKeys.clear();
        return;
    }
    built.reset();
    check = Trail::Check::fromResult(result, static_cast<std::int64_t>(index) + 1, request_.runID);
    built.emplace(Built{result, check.id, check.judgedIn});
}

void RunTrail::prepare(std::size_t index, const CheckResult& result) { updateCheck(index, result); }

const Trail& RunTrail::assemble(const std::vector<CheckResult>& results,
                                const std::optional<ReferenceHealth::HealthReport>& report, bool complete) {
    Trail::Run run;
    run.id = request_.runID;
    run.toolVersion = request_.toolVersion;
    run.engine = request_.engine;
    run.mode = std::string(QuorlatSupport::rawValue(mode_));
    run.complete = complete;
    run.judgedBy = method_;

    std::optional<Trail::Health> health;
    if (report) {
        static const std::vector<ReferenceHealth::ReferenceItem> none;
        health =
            Trail::Health::fromReport(*report, request_.health ? request_.health->references : none, request_.runID);
    }

    // The trail of no results, then the checks kept from the last save,
    // each built again only where its result changed.
    Trail fresh = Trail::fromResults({}, request_.manuscript, request_.libraryType, std::move(run), std::move(health),
                                     manuscriptID_);
    fresh.checks = std::move(trail_.checks);
    trail_ = std::move(fresh);
    built_.resize(results.size());
    trail_.checks.resize(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) updateCheck(i, results[i]);
    try {
        trail_ = carryOver_.apply(std::move(trail_));
    } catch (...) {
        // The checks went with the trail: every one is built again next time.
        trail_ = Trail();
        built_.clear();
        throw;
    }
    if (request_.decisions) request_.decisions->applyTo(trail_);
    return trail_;
}

RunTrail::Save RunTrail::save(const std::vector<CheckResult>& results,
                              const std::optional<ReferenceHealth::HealthReport>& report, bool complete) {
    Save save{assemble(results, report, complete), std::nullopt};
    if (request_.hooks.onTrail) request_.hooks.onTrail(save.trail);
    if (!file_) return save;

    const auto& url = file_->path();
    try {
        const auto lock = TrailLocks::forPath(url);
        std::lock_guard guard(*lock);
        // The user may have decided something while the trail was offered.
        if (request_.decisions) request_.decisions->applyTo(trail_);
        const auto saved = file_->save(save.trail);
        save.event = CheckEvent(CheckEvent::Saved{url, saved.movedAside});
    } catch (const std::exception& error) {
        save.event = CheckEvent(CheckEvent::SaveFailed{url, error.what()});
    }
    return save;
}

}  // namespace CheckCore
