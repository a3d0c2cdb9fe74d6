#pragma once
// How the results of one run are sorted for the user: the judging engine of
// the run, the policy it fixes, the seven buckets in display order and the
// step to the next result that still asks for the user.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLanguage.h"

namespace QuorlatCheck {

// The engine of a run: the user's own key (provider and model ids) or the
// on-device model.
struct JudgeEngine {
    enum class Kind { ownKey, onDevice };
    Kind kind = Kind::onDevice;
    std::string provider;  // own key only
    std::string model;     // own key only

    static JudgeEngine onDevice() { return {}; }
    static JudgeEngine ownKey(std::string provider, std::string model) {
        return {Kind::ownKey, std::move(provider), std::move(model)};
    }
    bool isOwnKey() const noexcept { return kind == Kind::ownKey; }
    bool operator==(const JudgeEngine&) const = default;
};

enum class ClaimBucket { noEvidence, checkNumbers, review, supported, unverifiable, rejected, confirmed };

// Every bucket in display order.
const std::vector<ClaimBucket>& allClaimBuckets();
std::string_view rawValue(ClaimBucket bucket);
std::optional<ClaimBucket> claimBucket(std::string_view raw);
// noEvidence, checkNumbers, review and supported still ask for the user.
bool isOpen(ClaimBucket bucket);
// The first position after `position` (wrapping round, `position` itself
// skipped) whose bucket is open; nothing when there is none. Empty slots
// are never open.
std::optional<std::size_t> nextOpenIndex(std::size_t position, const std::vector<std::optional<ClaimBucket>>& buckets);

struct BucketGroup {
    ClaimBucket bucket = ClaimBucket::review;
    std::vector<std::size_t> indices;  // positions in the run's results, ascending
    bool operator==(const BucketGroup&) const = default;
};
// The non-empty groups in display order; empty slots belong to none.
std::vector<BucketGroup> bucketGroups(const std::vector<std::optional<ClaimBucket>>& buckets);

// Fixed once per run: what results of this run may be shown as.
struct VerdictPolicy {
    bool saysNoEvidence = false;      // a final model not-found may read as "no evidence"
    bool saysNumbers = false;         // number findings get their own bucket
    bool showsSupportedMark = false;  // a final model supported may read as "supported"

    bool operator==(const VerdictPolicy&) const = default;

    static VerdictPolicy make(const JudgeEngine& engine, bool modelJudged, const ManuscriptLanguage& language);
    // Whether an own-key model ("provider/model") may mark its supported
    // verdicts as supported.
    static bool marksSupported(const std::string& providerModel);

    ClaimBucket bucket(const CheckCore::CheckResult& result,
                       std::optional<CheckCore::Trail::UserDecision::Status> decision) const;
};

}  // namespace QuorlatCheck
