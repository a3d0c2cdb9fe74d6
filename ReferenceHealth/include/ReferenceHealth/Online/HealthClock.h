#pragma once
// The clock and the wait of a health run, injected so that tests run on
// virtual time. A wait returns early, without an error, when its stop token
// is requested.

#include <chrono>
#include <functional>
#include <stop_token>

namespace ReferenceHealth {

using HealthTime = std::chrono::system_clock::time_point;
using HealthNow = std::function<HealthTime()>;
// Waits the given number of seconds; may throw (callers ignore it).
using HealthSleep = std::function<void(double seconds, std::stop_token stop)>;

// The system clock.
HealthTime systemNow();
// Blocks for the seconds given (non-finite or negative: not at all; longer
// than a year: a year) or until `stop` is requested.
void cancellableSleep(double seconds, std::stop_token stop);

// `time` moved by a number of seconds, bounded so that the result is
// always a usable date (at most about 30 years either way).
HealthTime addingSeconds(HealthTime time, double seconds);

}  // namespace ReferenceHealth
