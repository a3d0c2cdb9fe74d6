/*
 * Clock helpers: the current system time, a sleep that a stop token can end early, and time
 * arithmetic held within bounds.
 */
#include "ReferenceHealth/Online/HealthClock.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace ReferenceHealth {

HealthTime systemNow() { return std::chrono::system_clock::now(); }

void cancellableSleep(double seconds, std::stop_token stop) {
    if (!std::isfinite(seconds) || seconds <= 0) return;
    seconds = std::min(seconds, 365.0 * 86400.0);
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    auto length =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    // The predicate never holds, so the wait ends only at the timeout or on a stop request;
    // seconds were capped at one year above.
    wake.wait_for(lock, stop, length, [] { return false; });
}

HealthTime addingSeconds(HealthTime time, double seconds) {
    constexpr double bound = 1e9;  // about 31 years
    // NaN leaves the time unchanged, while infinities and huge values are clamped to ±1e9 seconds
    // before the cast.
    if (std::isnan(seconds)) return time;
    seconds = std::clamp(seconds, -bound, bound);
    return time + std::chrono::duration_cast<HealthTime::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace ReferenceHealth
