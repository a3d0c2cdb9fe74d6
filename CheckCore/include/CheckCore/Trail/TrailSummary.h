#pragma once
// The trail summary's count records: claims counted by verdict and the
// user's decisions counted by status and carry-over. TrailSummary::Counts is
// also the payload of the run's rules-finished event.

#include <cstdint>
#include <vector>

#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Trail/Trail.h"
#include "ReferenceHealth/Support/Json.h"

namespace CheckCore {

struct TrailSummary {
    // Claims by verdict.
    struct Counts {
        std::int64_t supported = 0;
        std::int64_t needsReview = 0;
        std::int64_t notFound = 0;
        std::int64_t unverifiable = 0;

        // One more claim with this verdict.
        void add(Verdict verdict) noexcept;
        // The checks by their stored verdict, whatever their stage.
        static Counts of(const std::vector<Trail::Check>& checks);
        // Rule-stage results by their judgment's verdict.
        static Counts of(const std::vector<CheckResult>& results);

        bool operator==(const Counts&) const = default;
        // "supported", "needs_review", "not_found", "unverifiable".
        Support::Json toJSON() const;
        // All four keys required, integers only.
        static Counts fromJSON(const Support::Json& json);
    };

    // Claims by the user's decision; `carried` counts on top of the status.
    struct Decisions {
        std::int64_t accepted = 0;
        std::int64_t rejected = 0;
        std::int64_t pending = 0;
        std::int64_t carried = 0;

        // One more claim with this decision.
        void add(const Trail::UserDecision& decision) noexcept;
        static Decisions of(const std::vector<Trail::Check>& checks);

        bool operator==(const Decisions&) const = default;
        // "accepted", "rejected", "pending", "carried".
        Support::Json toJSON() const;
        static Decisions fromJSON(const Support::Json& json);
    };
};

}  // namespace CheckCore
