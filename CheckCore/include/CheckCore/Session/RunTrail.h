#pragma once
// The audit trail of a running check: assembled from the run's results at
// each save point (after the rule stage, every few model judgments, at the
// end), offered to the caller's onTrail hook and written to the request's
// trail file. One object per run; it keeps the carry-over from the previous
// trail and the run's trail file, so an unreadable file at the trail's place
// is moved aside once, before the run's first write, and never overwritten.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Session/CheckRequest.h"
#include "CheckCore/Trail/ClaimRevision.h"
#include "CheckCore/Trail/Trail.h"
#include "CheckCore/Trail/TrailFile.h"
#include "ReferenceHealth/Model/HealthReport.h"

namespace CheckCore {

class RunTrail {
public:
    // What one save did.
    struct Save {
        // The trail assembled (and offered to onTrail); the run's own,
        // valid until its next assemble or save.
        const Trail& trail;
        // Saved or SaveFailed; nothing when the request has no trail URL.
        std::optional<CheckEvent> event;
    };

    // `request` must outlive this object.
    RunTrail(const CheckRequest& request, std::string manuscriptID, CheckMode mode, JudgeMethod method);

    // The trail of the results so far: run record, health section when a
    // report is at hand, one check per result, then the carry-over from the
    // previous trail, then the user's current decisions (a decision wins
    // over a carried one unless the carried one is dated later). The trail
    // is the run's own, kept between saves so that only the checks of
    // changed results are copied again; it stays valid until the next
    // assemble or save.
    const Trail& assemble(const std::vector<CheckResult>& results,
                          const std::optional<ReferenceHealth::HealthReport>& report, bool complete);

    // Builds the check of one result ahead of the next save; the run calls
    // it as each result arrives, so that a save only writes. A save builds
    // a check again only when its result differs from the one it was built
    // from, so calling this is never needed for a correct trail.
    void prepare(std::size_t index, const CheckResult& result);

    // Assembles, hands the trail to onTrail, and writes it under the lock of
    // its path when the request names a trail file. A failed write is
    // reported in the returned event, never thrown; the previous file stays.
    Save save(const std::vector<CheckResult>& results, const std::optional<ReferenceHealth::HealthReport>& report,
              bool complete);

private:
    // Makes trail_.checks[index] the check of `result` as built from it
    // alone: built again only when the result differs from the one it was
    // built from, else only the members the carry-over and the user's
    // decisions set are put back.
    void updateCheck(std::size_t index, const CheckResult& result);

    // What a check was built from, and its members that a save changes.
    struct Built {
        CheckResult source;
        std::string id;
        std::optional<std::string> judgedIn;
    };

    const CheckRequest& request_;
    std::string manuscriptID_;
    CheckMode mode_;
    JudgeMethod method_;
    TrailCarryOver carryOver_;
    std::optional<TrailFile> file_;
    Trail trail_;                              // as last assembled
    std::vector<std::optional<Built>> built_;  // by result index, beside trail_.checks
};

}  // namespace CheckCore
