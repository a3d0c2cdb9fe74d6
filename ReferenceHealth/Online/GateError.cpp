/*
 * Turns a gate refusal into the stop reason a run reports and into readable text.
 */
#include "ReferenceHealth/Online/GateError.h"

#include "QuorlatSupport/ISO8601.h"

namespace ReferenceHealth {

// Each failure maps to the stop reason of the same meaning, except that serviceDown is reported as
// serviceError. A value outside the enumeration also falls back to serviceError.
StopReason GateError::stopReason() const noexcept {
    switch (failure) {
        case Failure::rateLimited: return StopReason::rateLimited;
        case Failure::budgetExhausted: return StopReason::budgetExhausted;
        case Failure::serviceDown: return StopReason::serviceError;
        case Failure::networkOff: return StopReason::networkOff;
        case Failure::requestLimit: return StopReason::requestLimit;
        case Failure::cancelled: return StopReason::cancelled;
        case Failure::timeLimit: return StopReason::timeLimit;
    }
    return StopReason::serviceError;
}

// Rate and budget refusals add the time they last until, in ISO 8601, when until is set.
// serviceDown names the service's raw value, or "unknown" without one, and a value outside the
// enumeration reads "refused".
std::string GateError::describe() const {
    switch (failure) {
        case Failure::rateLimited:
            return until ? "rate limited until " + QuorlatSupport::formatISO8601(*until) : "rate limited";
        case Failure::budgetExhausted:
            return until ? "budget exhausted until " + QuorlatSupport::formatISO8601(*until) : "budget exhausted";
        case Failure::serviceDown:
            return std::string("service down: ") +
                   std::string(service ? QuorlatSupport::rawValue(*service) : "unknown");
        case Failure::networkOff: return "the network may not be used";
        case Failure::requestLimit: return "the request limit is reached";
        case Failure::cancelled: return "cancelled";
        case Failure::timeLimit: return "the run's time limit is reached";
    }
    return "refused";
}

}  // namespace ReferenceHealth
