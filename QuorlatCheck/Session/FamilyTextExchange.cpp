#include "QuorlatCheck/Session/FamilyTextExchange.h"

#include <algorithm>

namespace QuorlatCheck {

const char* caseName(FamilyTextExchange::Availability availability) noexcept {
    switch (availability) {
        case FamilyTextExchange::Availability::unavailable: return "unavailable";
        case FamilyTextExchange::Availability::noQuorlat: return "noQuorlat";
        case FamilyTextExchange::Availability::on: return "on";
    }
    return "unavailable";
}

std::int64_t FamilyTextProgress::receivedCount() const {
    return std::count_if(states.begin(), states.end(),
                         [](const auto& entry) { return entry.second.kind == FamilyPaperState::Kind::received; });
}

std::int64_t FamilyTextProgress::waitingCount() const {
    return std::count_if(states.begin(), states.end(), [](const auto& entry) {
        return entry.second.kind == FamilyPaperState::Kind::pending ||
               entry.second.kind == FamilyPaperState::Kind::asked;
    });
}

}  // namespace QuorlatCheck
