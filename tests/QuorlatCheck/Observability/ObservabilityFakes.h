#pragma once
// Stand-ins for the crash reporter, the analytics client and the transport
// that record what they are asked to do.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QuorlatCheck/Observability/AnalyticsClient.h"
#include "QuorlatCheck/Observability/CrashReporter.h"
#include "QuorlatCheck/Observability/ReportTransport.h"

namespace TestSupport {

class FakeCrashReporter : public QuorlatCheck::CrashReporter {
public:
    void start(QuorlatCheck::CrashReporterOptions options) override {
        ++starts;
        running = true;
        lastOptions = std::move(options);
    }
    void close() override {
        ++closes;
        running = false;
    }
    void addBreadcrumb(QuorlatCheck::Breadcrumb) override {}
    void capture(QuorlatCheck::CrashEvent) override {}

    int starts = 0;
    int closes = 0;
    bool running = false;
    QuorlatCheck::CrashReporterOptions lastOptions;
};

class FakeAnalyticsClient : public QuorlatCheck::AnalyticsClient {
public:
    struct Signal {
        std::string name;
        std::map<std::string, std::string> parameters;
        bool operator==(const Signal&) const = default;
    };
    void initialize(std::shared_ptr<QuorlatCheck::AnalyticsConfiguration> c) override {
        ++initializations;
        configuration = std::move(c);
    }
    void send(const std::string& name, const std::map<std::string, std::string>& parameters) override {
        std::lock_guard hold(lock);
        // The client itself drops signals while disabled, as a real one does.
        if (configuration && !configuration->analyticsDisabled) sent.push_back({name, parameters});
    }
    std::vector<Signal> signals_() {
        std::lock_guard hold(lock);
        return sent;
    }

    int initializations = 0;
    std::shared_ptr<QuorlatCheck::AnalyticsConfiguration> configuration;
    std::mutex lock;
    std::vector<Signal> sent;
};

class FakeTransport : public QuorlatCheck::ReportTransport {
public:
    std::optional<int> post(const QuorlatCheck::ReportRequest& request, std::stop_token) override {
        std::lock_guard hold(lock);
        requests.push_back(request);
        const int answer = status;
        return answer < 0 ? std::nullopt : std::optional<int>(answer);
    }
    std::vector<QuorlatCheck::ReportRequest> sent() {
        std::lock_guard hold(lock);
        return requests;
    }
    std::mutex lock;
    std::vector<QuorlatCheck::ReportRequest> requests;
    std::atomic<int> status = 200;  // -1: no answer
};

}  // namespace TestSupport
