#pragma once
// The ways the request gate refuses a request, and the stop reason each
// gives a reference that could not be checked.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"
#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Online/HealthClock.h"
#include "ReferenceHealth/Online/HealthExchange.h"

namespace ReferenceHealth {

struct GateError {
    enum class Failure {
        rateLimited,      // a rate limit was not waited out; `until` says when to try again
        budgetExhausted,  // a paid allowance is spent (never raised by the gate itself)
        serviceDown,      // `service` gave no answer, or kept failing
        networkOff,       // the network may not be used
        requestLimit,     // the run's request limit is reached
        cancelled,        // the run was cancelled
        timeLimit,        // the run's overall time is spent
    };

    Failure failure = Failure::cancelled;
    std::optional<HealthTime> until;       // rateLimited, budgetExhausted
    std::optional<HealthService> service;  // serviceDown

    static GateError rateLimited(std::optional<HealthTime> until) { return {Failure::rateLimited, until, {}}; }
    static GateError budgetExhausted(std::optional<HealthTime> until) { return {Failure::budgetExhausted, until, {}}; }
    static GateError serviceDown(HealthService service) { return {Failure::serviceDown, {}, service}; }
    static GateError networkOff() { return {Failure::networkOff, {}, {}}; }
    static GateError requestLimit() { return {Failure::requestLimit, {}, {}}; }
    static GateError cancelled() { return {Failure::cancelled, {}, {}}; }
    static GateError timeLimit() { return {Failure::timeLimit, {}, {}}; }

    StopReason stopReason() const noexcept;
    std::string describe() const;

    bool operator==(const GateError& other) const = default;
};

using QuorlatSupport::caseName;

// The exception that carries a refusal out of RequestGate::send.
class GateRefusal : public QuorlatSupport::Error<GateError::Failure> {
public:
    explicit GateRefusal(GateError error)
        : QuorlatSupport::Error<GateError::Failure>(error.failure, error.describe()), error_(std::move(error)) {}
    const GateError& error() const noexcept { return error_; }

private:
    GateError error_;
};

}  // namespace ReferenceHealth

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::GateError::Failure> {
    using V = ReferenceHealth::GateError::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 7> table{{
        {V::rateLimited, "rateLimited"},
        {V::budgetExhausted, "budgetExhausted"},
        {V::serviceDown, "serviceDown"},
        {V::networkOff, "networkOff"},
        {V::requestLimit, "requestLimit"},
        {V::cancelled, "cancelled"},
        {V::timeLimit, "timeLimit"},
    }};
};
