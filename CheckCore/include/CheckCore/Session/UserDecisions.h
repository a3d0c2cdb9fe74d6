#pragma once
// The user's current decisions about claims, keyed by claim hash as the
// trail keys them. The application records a decision here as soon as the
// user makes it; a running check applies every decision known at the moment
// it assembles a trail, so no file version it writes drops one. Safe to use
// from any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "CheckCore/Trail/Trail.h"

namespace CheckCore {

class UserDecisions {
public:
    // Records the user's decision for a claim, replacing the one held.
    void record(const std::string& claimHash, Trail::UserDecision decision);
    // The decision held for a claim.
    std::optional<Trail::UserDecision> decision(const std::string& claimHash) const;
    // Every decision held, by claim hash.
    std::map<std::string, Trail::UserDecision> snapshot() const;

    // Gives every check (current and retired) whose claim hash has a
    // decision here that decision, unless the check's own decision is newer.
    void applyTo(Trail& trail) const;

    // Whether `a` is dated strictly later than `b`:
    // Trail::UserDecision::isNewer.
    static bool isNewer(const Trail::UserDecision& a, const Trail::UserDecision& b);

private:
    mutable std::mutex mutex_;
    std::map<std::string, Trail::UserDecision> decisions_;
};

}  // namespace CheckCore
