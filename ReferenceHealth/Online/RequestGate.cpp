#include "ReferenceHealth/Online/RequestGate.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/ISO8601.h"

namespace ReferenceHealth {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<int> digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "Sun, 06 Nov 1994 08:49:37 GMT": day name, two-digit day, English month
// abbreviation, four-digit year, time, and the zone GMT, UTC or UT (or a
// numeric "+hhmm" offset).
std::optional<HealthTime> readHTTPDate(std::string_view text) {
    static constexpr std::array<std::string_view, 7> dayNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> monthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() < 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text[25] != ' ')
        return std::nullopt;
    if (std::find(dayNames.begin(), dayNames.end(), text.substr(0, 3)) == dayNames.end()) return std::nullopt;
    auto monthAt = std::find(monthNames.begin(), monthNames.end(), text.substr(8, 3));
    if (monthAt == monthNames.end()) return std::nullopt;
    auto day = digits(text.substr(5, 2));
    auto year = digits(text.substr(12, 4));
    auto hour = digits(text.substr(17, 2));
    auto minute = digits(text.substr(20, 2));
    auto second = digits(text.substr(23, 2));
    if (!day || !year || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    std::string_view zone = text.substr(26);
    int offsetMinutes = 0;
    if (zone == "GMT" || zone == "UTC" || zone == "UT") {
        offsetMinutes = 0;
    } else if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        auto hh = digits(zone.substr(1, 2));
        auto mm = digits(zone.substr(3, 2));
        if (!hh || !mm || *hh > 23 || *mm > 59) return std::nullopt;
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * (*hh * 60 + *mm);
    } else {
        return std::nullopt;
    }
    using namespace std::chrono;
    year_month_day date{std::chrono::year{*year}, month{static_cast<unsigned>(monthAt - monthNames.begin() + 1)},
                        std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) return std::nullopt;
    const sys_seconds time =
        sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) - minutes(offsetMinutes);
    return QuorlatSupport::clampedToClock(time);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

HealthService RequestGate::service(Lane lane) noexcept {
    switch (lane) {
        case Lane::crossrefWork:
        case Lane::crossrefList: return HealthService::crossref;
        case Lane::openAlex: return HealthService::openAlex;
        case Lane::doiOrg: return HealthService::doiOrg;
    }
    return HealthService::crossref;
}

RequestGate::RequestGate(Settings settings, HealthTransport& transport, Permission permission, HealthSleep sleep,
                         HealthNow now)
    : settings_(std::move(settings)),
      transport_(transport),
      permission_(std::move(permission)),
      sleep_(std::move(sleep)),
      now_(std::move(now)),
      intervals_(settings_.intervals) {}

std::optional<double> RequestGate::retryAfter(const HealthResponse& response, HealthTime now) {
    auto value = response.header("retry-after");
    if (!value) return std::nullopt;
    if (auto seconds = readDecimal(*value)) return std::max(0.0, *seconds);
    if (auto date = readHTTPDate(trimmed(*value))) {
        // In seconds as doubles: the date may be the clock's first or last
        // instant, whose distance from now does not fit the clock.
        const auto since = [](HealthTime t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); };
        return std::max(0.0, since(*date) - since(now));
    }
    return std::nullopt;
}

double RequestGate::intervalLocked(Lane lane) const {
    auto found = intervals_.find(lane);
    return found == intervals_.end() ? defaultInterval : found->second;
}

void RequestGate::refuse(const GateError& error) const { throw GateRefusal(error); }

void RequestGate::stopService(HealthService service, const GateError& error) {
    std::lock_guard lock(mutex_);
    auto [at, inserted] = stopped_.try_emplace(service, error);
    if (inserted) return;
    // A later rate-limit stop may only push the date back, never forward.
    if (at->second.failure == GateError::Failure::rateLimited && error.failure == GateError::Failure::rateLimited &&
        error.until && (!at->second.until || *at->second.until < *error.until))
        at->second.until = error.until;
}

void RequestGate::recordOutcome(HealthService service, bool failed) {
    bool stopNow = false;
    {
        std::lock_guard lock(mutex_);
        auto& inRow = failuresInRow_[service];
        inRow = failed ? inRow + 1 : 0;
        stopNow = failed && inRow >= settings_.failuresBeforeStop;
    }
    if (stopNow) stopService(service, GateError::serviceDown(service));
}

bool RequestGate::pastDeadline(double wait) const {
    if (!settings_.deadline) return false;
    return std::chrono::duration<double>(*settings_.deadline - now_()).count() <= std::max(0.0, wait);
}

void RequestGate::admit(Lane lane, const std::stop_token& stop) {
    if (!permission_()) refuse(GateError::networkOff());
    std::optional<HealthTime> waitUntil;
    {
        std::lock_guard lock(mutex_);
        if (sent_ >= settings_.maxRequests) refuse(GateError::requestLimit());
        if (stop.stop_requested()) refuse(GateError::cancelled());
        if (auto next = nextAllowed_.find(lane); next != nextAllowed_.end()) waitUntil = next->second;
    }
    if (pastDeadline(0)) refuse(GateError::timeLimit());
    if (waitUntil) {
        double wait = std::chrono::duration<double>(*waitUntil - now_()).count();
        if (pastDeadline(wait)) refuse(GateError::timeLimit());
        if (wait > 0) {
            try {
                sleep_(wait, stop);
            } catch (...) {
                // A wait that fails only ends early.
            }
            // Cancelled while waiting: nothing more goes out.
            if (stop.stop_requested()) refuse(GateError::cancelled());
        }
    }
    std::lock_guard lock(mutex_);
    if (sent_ >= settings_.maxRequests) refuse(GateError::requestLimit());
    nextAllowed_[lane] = addingSeconds(now_(), intervalLocked(lane));
    ++sent_;
}

HealthResponse RequestGate::send(const HealthRequest& request, Lane lane, std::stop_token stop) {
    const HealthService service = RequestGate::service(lane);
    {
        std::lock_guard lock(mutex_);
        if (auto found = stopped_.find(service); found != stopped_.end()) refuse(found->second);
    }
    std::int64_t attempt = 0;
    std::int64_t timeouts = 0;
    auto backOff = [&](double seconds) {
        try {
            sleep_(seconds, stop);
        } catch (...) {
        }
    };
    while (true) {
        admit(lane, stop);
        std::optional<HealthResponse> answer;
        try {
            answer = transport_.send(request, stop);
        } catch (...) {
            if (stop.stop_requested()) refuse(GateError::cancelled());
            if (timeouts >= settings_.timeoutRetries) {
                recordOutcome(service, true);
                refuse(GateError::serviceDown(service));
            }
            ++timeouts;
            continue;
        }

        observeRateLimit(*answer, lane);
        const int status = answer->status;
        if (status == 429 || (status >= 500 && status <= 599)) {
            // Headers of this very answer may have stopped the service.
            std::unique_lock lock(mutex_);
            if (auto found = stopped_.find(service); found != stopped_.end()) {
                GateError error = found->second;
                lock.unlock();
                refuse(error);
            }
        }
        if (status == 429) {
            const HealthTime now = now_();
            double wait = retryAfter(*answer, now)
                              .value_or(std::ldexp(1.0, static_cast<int>(std::min<std::int64_t>(attempt, 60))));
            if (attempt < settings_.retries && wait <= settings_.longestWait) {
                if (pastDeadline(wait)) refuse(GateError::timeLimit());
                backOff(wait);
                ++attempt;
                continue;
            }
            GateError error = GateError::rateLimited(addingSeconds(now, std::clamp(wait, shortestStop, longestStop)));
            stopService(service, error);
            std::lock_guard lock(mutex_);
            refuse(stopped_.at(service));
        }
        if (status >= 500 && status <= 599) {
            if (attempt < settings_.retries) {
                const double wait = std::ldexp(1.0, static_cast<int>(std::min<std::int64_t>(attempt, 60)));
                if (pastDeadline(wait)) {
                    recordOutcome(service, true);
                    return std::move(*answer);
                }
                backOff(wait);
                ++attempt;
                continue;
            }
            recordOutcome(service, true);
            return std::move(*answer);
        }
        recordOutcome(service, false);
        return std::move(*answer);
    }
}

void RequestGate::observeRateLimit(const HealthResponse& response, Lane lane) {
    if (lane != Lane::crossrefWork && lane != Lane::crossrefList) return;
    auto limit = response.number("x-rate-limit-limit");
    if (!limit || *limit <= 0) return;
    auto text = response.header("x-rate-limit-interval");
    if (!text) return;
    std::string_view value = *text;
    auto trimmable = [](char c) { return isBlank(c) || isLetter(c); };
    while (!value.empty() && trimmable(value.front())) value.remove_prefix(1);
    while (!value.empty() && trimmable(value.back())) value.remove_suffix(1);
    double seconds = readDecimal(value).value_or(1.0);
    const double gap = seconds / *limit;
    if (!std::isfinite(gap) || gap <= 0) return;
    if (gap > settings_.longestWait) {
        // A gap this wide would stall the run: stop the service instead.
        stopService(service(lane),
                    GateError::rateLimited(addingSeconds(now_(), std::clamp(gap, shortestStop, longestStop))));
        return;
    }
    std::lock_guard lock(mutex_);
    auto found = intervals_.find(lane);
    if (found == intervals_.end())
        intervals_[lane] = gap;
    else if (gap > found->second)
        found->second = gap;
}

std::map<HealthService, GateError> RequestGate::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::optional<HealthTime> RequestGate::retryAfter() const {
    std::lock_guard lock(mutex_);
    std::optional<HealthTime> latest;
    for (const auto& [service, error] : stopped_)
        if (error.failure == GateError::Failure::rateLimited && error.until && (!latest || *latest < *error.until))
            latest = error.until;
    return latest;
}

std::int64_t RequestGate::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::map<RequestGate::Lane, double> RequestGate::intervals() const {
    std::lock_guard lock(mutex_);
    return intervals_;
}

RequestCounts RequestGate::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void RequestGate::updateCounts(const std::function<void(RequestCounts&)>& update) {
    std::lock_guard lock(mutex_);
    update(counts_);
}

}  // namespace ReferenceHealth
