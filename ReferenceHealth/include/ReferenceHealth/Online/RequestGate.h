#pragma once
// The gate every request of one health run passes through. It refuses
// requests that may not go out (network not allowed, service stopped,
// request limit, cancellation, the run's deadline), spaces requests of one
// lane apart, repeats
// rate-limited answers, server errors and transport failures within fixed
// bounds, slows the registry's lanes when it announces a tighter limit, and
// stops a service for the rest of the run when a rate limit cannot be
// waited out or the service keeps failing. It also holds the run's request
// counts.
//
// Thread-safe: its state is guarded by a mutex that is never held across a
// wait or an exchange, so several sends may be under way at once.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>

#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Online/GateError.h"
#include "ReferenceHealth/Online/HealthClock.h"
#include "ReferenceHealth/Online/HealthTransport.h"

namespace ReferenceHealth {

class RequestGate {
public:
    // Each lane has its own pacing and belongs to one service.
    enum class Lane { crossrefWork, crossrefList, openAlex, doiOrg };
    static HealthService service(Lane lane) noexcept;

    struct Settings {
        std::int64_t maxRequests = 1000;  // sends in the gate's life, repeats included
        std::int64_t retries = 2;         // repeats after 429 and 5xx answers
        std::int64_t timeoutRetries = 1;  // repeats after transport failures
        double longestWait = 15.0;        // seconds; also the widest lane gap
        std::map<Lane, double> intervals{
            {Lane::crossrefWork, 0.2}, {Lane::crossrefList, 1.0}, {Lane::openAlex, 0.12}, {Lane::doiOrg, 0.2}};
        // Failed calls in a row (transport failures beyond their repeats, or
        // server errors beyond theirs) after which a service is stopped.
        std::int64_t failuresBeforeStop = 3;
        // After this date nothing more goes out, and no wait (pacing, a
        // retry's back-off) reaches past it: the request is refused as
        // timeLimit. An exchange under way when it passes ends by its own
        // time-out.
        std::optional<HealthTime> deadline;
    };

    // Gap of a lane that `intervals` does not name.
    static constexpr double defaultInterval = 0.2;
    // Shortest time a rate-limited service is stopped for, and the longest
    // announced wait taken at its word for the stop date.
    static constexpr double shortestStop = 60.0;
    static constexpr double longestStop = 86400.0;

    using Permission = std::function<bool()>;

    RequestGate(Settings settings, HealthTransport& transport, Permission permission, HealthSleep sleep, HealthNow now);

    // Sends through the transport under the rules above. Returns any status
    // but 429; throws GateRefusal only.
    HealthResponse send(const HealthRequest& request, Lane lane, std::stop_token stop = {});

    // Services stopped for the rest of the run, with the refusal each gives.
    std::map<HealthService, GateError> stopped() const;
    // The latest date until which a rate-limited service is stopped.
    std::optional<HealthTime> retryAfter() const;
    std::int64_t sent() const;
    std::map<Lane, double> intervals() const;
    RequestCounts counts() const;
    // Lets the lookups count their requests and costs.
    void updateCounts(const std::function<void(RequestCounts&)>& update);

    // The wait a 429 answer announces, in seconds: its "retry-after" as a
    // number of seconds (negative read as 0) or as an HTTP date (seconds
    // from `now`, at least 0); nothing when absent or unreadable.
    static std::optional<double> retryAfter(const HealthResponse& response, HealthTime now);

private:
    void observeRateLimit(const HealthResponse& response, Lane lane);
    // Gate checks, pacing and the send itself (one attempt).
    void admit(Lane lane, const std::stop_token& stop);
    // Whether waiting `wait` seconds from now would reach the deadline.
    bool pastDeadline(double wait) const;
    void stopService(HealthService service, const GateError& error);
    void recordOutcome(HealthService service, bool failed);
    [[noreturn]] void refuse(const GateError& error) const;
    double intervalLocked(Lane lane) const;

    const Settings settings_;
    HealthTransport& transport_;
    Permission permission_;
    HealthSleep sleep_;
    HealthNow now_;

    mutable std::mutex mutex_;
    std::map<Lane, double> intervals_;
    std::map<Lane, HealthTime> nextAllowed_;
    std::map<HealthService, GateError> stopped_;
    std::map<HealthService, std::int64_t> failuresInRow_;
    std::int64_t sent_ = 0;
    RequestCounts counts_;
};

}  // namespace ReferenceHealth
