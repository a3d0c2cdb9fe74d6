// Two trails of one manuscript combined into one (Trail::merged), and the
// date rule that decides which of two decisions about a claim is the later.

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "CheckCore/Trail/CheckNumbers.h"
#include "CheckCore/Trail/ClaimRevision.h"
#include "CheckCore/Trail/Trail.h"
#include "QuorlatSupport/ISO8601.h"

namespace CheckCore {

namespace {

// The decision's date as an instant: an internet date-time (with or without
// fractional seconds), or a full date alone as midnight UTC.
std::optional<std::chrono::system_clock::time_point> decisionDate(const Trail::UserDecision& decision) {
    if (!decision.date || decision.date->empty()) return std::nullopt;
    const std::string& text = *decision.date;
    if (auto instant = QuorlatSupport::parseISO8601(text)) return instant;
    if (text.size() == 10) return QuorlatSupport::parseISO8601(text + "T00:00:00Z");
    return std::nullopt;
}

}  // namespace

bool Trail::UserDecision::isNewer(const UserDecision& other) const {
    const auto mine = decisionDate(*this);
    if (!mine) return false;
    const auto theirs = decisionDate(other);
    if (!theirs) return true;
    return *mine > *theirs;
}

Trail Trail::merged(const Trail& other) const& { return Trail(*this).merged(other); }

Trail Trail::merged(const Trail& other) && {
    if (&other == this) return Trail(*this).merged(other);
    // Partners: the other trail's checks, then its retired checks.
    const std::size_t otherChecks = other.checks.size();
    const auto partner = [&](std::size_t p) -> const Check& {
        return p < otherChecks ? other.checks[p] : other.retiredChecks[p - otherChecks];
    };
    const ClaimRevision::Pairing pairing = ClaimRevision::matchForMerge(checks, other);

    Trail out = std::move(*this);
    if (!out.manuscript.id) out.manuscript.id = other.manuscript.id;
    std::vector<bool> pairedExactly(otherChecks + other.retiredChecks.size(), false);
    for (std::size_t n = 0; n < out.checks.size(); ++n) {
        Check& check = out.checks[n];
        if (const auto& exact = pairing.exact[n]) {
            pairedExactly[*exact] = true;
            const Check& q = partner(*exact);
            // An undated decision of the user's still beats an untouched
            // pending one, so that no decision is lost for want of a date.
            if (q.userDecision.isNewer(check.userDecision) ||
                (q.userDecision.holdsUserWork() && !check.userDecision.holdsUserWork()))
                check.userDecision = q.userDecision;
        } else if (auto it = pairing.revisions.find(n); it != pairing.revisions.end()) {
            check.userDecision = partner(it->second.first).carriedDecision(it->second.second);
        }
    }

    // Ids: those of this trail's checks and retired checks are taken; an
    // added check whose id is empty or taken is numbered above every number
    // either trail uses.
    std::unordered_set<std::string> taken;
    std::int64_t highest = 0;
    for (const std::vector<Check>* list : std::initializer_list<const std::vector<Check>*>{
             &out.checks, &out.retiredChecks, &other.checks, &other.retiredChecks})
        for (const Check& c : *list)
            if (auto number = checkNumber(c.id)) highest = std::max(highest, *number);
    for (const Check& c : out.checks) taken.insert(c.id);
    for (const Check& c : out.retiredChecks) taken.insert(c.id);
    // This trail's own retired checks by id and claim hash, to find one the
    // other trail also holds without comparing every pair.
    std::unordered_multimap<std::string, std::size_t> ownRetired;
    ownRetired.reserve(out.retiredChecks.size());
    for (std::size_t r = 0; r < out.retiredChecks.size(); ++r)
        ownRetired.emplace(out.retiredChecks[r].id + '\n' + out.retiredChecks[r].claimHash, r);
    const auto holdsRetired = [&](const Check& c) {
        const auto [first, last] = ownRetired.equal_range(c.id + '\n' + c.claimHash);
        for (auto it = first; it != last; ++it)
            if (out.retiredChecks[it->second] == c) return true;
        return false;
    };
    const auto add = [&](Check c, std::vector<Check>& into) {
        if (c.id.empty() || taken.count(c.id)) {
            std::int64_t k = highest + 1;
            while (taken.count(checkID(k))) ++k;
            c.id = checkID(k);
            highest = k;
        }
        taken.insert(c.id);
        into.push_back(std::move(c));
    };
    for (std::size_t p = 0; p < otherChecks; ++p)
        if (!pairedExactly[p]) add(other.checks[p], out.checks);
    // The other trail's retired checks hold the user's work too; one that
    // this trail already holds is not doubled.
    for (std::size_t r = 0; r < other.retiredChecks.size(); ++r) {
        const Check& c = other.retiredChecks[r];
        if (pairedExactly[otherChecks + r]) continue;
        if (holdsRetired(c)) continue;
        add(c, out.retiredChecks);
    }

    for (const auto& [key, value] : other.unknownKeys) out.unknownKeys.emplace(key, value);

    if (!out.health)
        out.health = other.health;
    else if (other.health)
        out.health = out.health->keepingChecked(*other.health);
    return out;
}

}  // namespace CheckCore
