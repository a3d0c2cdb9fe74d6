/*
 * Keeps the user's decisions by claim hash under a mutex and copies them into a trail's current
 * and retired checks.
 */
#include "CheckCore/Session/UserDecisions.h"

namespace CheckCore {

void UserDecisions::record(const std::string& claimHash, Trail::UserDecision decision) {
    std::lock_guard lock(mutex_);
    // A later decision for the same claim hash replaces the earlier one.
    decisions_.insert_or_assign(claimHash, std::move(decision));
}

std::optional<Trail::UserDecision> UserDecisions::decision(const std::string& claimHash) const {
    std::lock_guard lock(mutex_);
    const auto found = decisions_.find(claimHash);
    if (found == decisions_.end()) return std::nullopt;
    return found->second;
}

std::map<std::string, Trail::UserDecision> UserDecisions::snapshot() const {
    std::lock_guard lock(mutex_);
    return decisions_;
}

void UserDecisions::applyTo(Trail& trail) const {
    // Works on a copy, so the lock is not held while the trail changes; decisions recorded
    // meanwhile wait for the next call.
    const auto decisions = snapshot();
    if (decisions.empty()) return;
    const auto apply = [&](Trail::Check& check) {
        const auto found = decisions.find(check.claimHash);
        if (found == decisions.end()) return;
        // A decision already on the check that is newer than the recorded one is kept.
        if (isNewer(check.userDecision, found->second)) return;
        // Members the application does not know stay with the claim.
        Trail::UserDecision decision = found->second;
        // emplace never overwrites, so where both carry an unknown key the recorded decision's
        // value wins.
        for (const auto& [key, value] : check.userDecision.unknownKeys) decision.unknownKeys.emplace(key, value);
        check.userDecision = std::move(decision);
    };
    for (auto& check : trail.checks) apply(check);
    for (auto& check : trail.retiredChecks) apply(check);
}

bool UserDecisions::isNewer(const Trail::UserDecision& a, const Trail::UserDecision& b) { return a.isNewer(b); }

}  // namespace CheckCore
