#include "CheckCore/Session/UserDecisions.h"

#include <chrono>

#include "ReferenceHealth/Support/ISO8601.h"

namespace CheckCore {

namespace {

std::optional<std::chrono::system_clock::time_point> decisionDate(const Trail::UserDecision& decision) {
    if (!decision.date || decision.date->empty()) return std::nullopt;
    const std::string& text = *decision.date;
    if (auto instant = Support::parseISO8601(text)) return instant;
    // A full date alone means midnight UTC.
    if (text.size() == 10) return Support::parseISO8601(text + "T00:00:00Z");
    return std::nullopt;
}

}  // namespace

void UserDecisions::record(const std::string& claimHash, Trail::UserDecision decision) {
    std::lock_guard lock(mutex_);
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
    const auto decisions = snapshot();
    if (decisions.empty()) return;
    const auto apply = [&](Trail::Check& check) {
        const auto found = decisions.find(check.claimHash);
        if (found == decisions.end()) return;
        if (isNewer(check.userDecision, found->second)) return;
        // Members the application does not know stay with the claim.
        Trail::UserDecision decision = found->second;
        for (const auto& [key, value] : check.userDecision.unknownKeys) decision.unknownKeys.emplace(key, value);
        check.userDecision = std::move(decision);
    };
    for (auto& check : trail.checks) apply(check);
    for (auto& check : trail.retiredChecks) apply(check);
}

bool UserDecisions::isNewer(const Trail::UserDecision& a, const Trail::UserDecision& b) {
    const auto dateA = decisionDate(a);
    if (!dateA) return false;
    const auto dateB = decisionDate(b);
    if (!dateB) return true;
    return *dateA > *dateB;
}

}  // namespace CheckCore
