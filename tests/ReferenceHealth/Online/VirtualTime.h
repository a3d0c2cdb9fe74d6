#pragma once
// Virtual time and a scripted transport for request-gate tests: sleeping
// moves the clock at once, and every send is logged with the time it went
// out.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ReferenceHealth/Online/HealthClock.h"
#include "ReferenceHealth/Online/HealthTransport.h"

namespace ReferenceHealthTest {

using namespace ReferenceHealth;

struct VirtualTime {
    // 2024-05-01T12:00:00Z
    HealthTime now = HealthTime(std::chrono::seconds(1714564800));
    std::vector<double> sleeps;

    HealthNow clock() {
        return [this] { return now; };
    }
    HealthSleep sleeper() {
        return [this](double seconds, std::stop_token) {
            sleeps.push_back(seconds);
            now = addingSeconds(now, seconds);
        };
    }
    double since(HealthTime start) const { return std::chrono::duration<double>(now - start).count(); }
};

// One scripted exchange: an answer, or a transport failure.
struct Step {
    int status = 200;
    std::map<std::string, std::string> headers;
    bool fails = false;

    static Step answer(int status, std::map<std::string, std::string> headers = {}) {
        return Step{status, std::move(headers), false};
    }
    static Step failure() { return Step{0, {}, true}; }
};

class ScriptedTransport : public HealthTransport {
public:
    explicit ScriptedTransport(VirtualTime& time) : time_(time) {}

    std::deque<Step> script;  // when empty, every request is answered 200
    struct Sent {
        std::string url;
        HealthTime at;
    };
    std::vector<Sent> sent;

    HealthResponse send(const HealthRequest& request, std::stop_token) override {
        sent.push_back({request.url, time_.now});
        if (script.empty()) return HealthResponse(200, {}, "{}");
        Step step = script.front();
        script.pop_front();
        if (step.fails) throw Error(Failure::network, "connection refused");
        return HealthResponse(step.status, step.headers, "");
    }

private:
    VirtualTime& time_;
};

}  // namespace ReferenceHealthTest
