#pragma once
// The application's usage-analytics client: each signal goes as one JSON
// POST to the build's analytics address, from a worker thread of its own, so
// senders never wait on the network. A signal carries the application
// identifier, its prefixed name, its text parameters, the time and an
// identifier of this process's session; no user identifier, no numeric
// value. Nothing is stored: a signal that cannot be sent is dropped. Without
// an address every signal is dropped.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "QuorlatCheck/Observability/AnalyticsClient.h"
#include "QuorlatCheck/Observability/ReportTransport.h"

namespace QuorlatCheck {

class AnalyticsSignalClient final : public AnalyticsClient {
public:
    AnalyticsSignalClient(std::string address, std::shared_ptr<ReportTransport> transport);
    // Stops the worker; an answer still awaited is abandoned.
    ~AnalyticsSignalClient() override;

    void initialize(std::shared_ptr<AnalyticsConfiguration> configuration) override;
    void send(const std::string& name, const std::map<std::string, std::string>& parameters) override;

    // Blocks until every signal handed over so far was sent or dropped.
    void waitUntilSent();

private:
    void work(std::stop_token stop);

    const std::string address_;
    const std::shared_ptr<ReportTransport> transport_;
    const std::string session_;
    std::mutex lock_;  // guards the fields below
    std::condition_variable changed_;
    std::shared_ptr<AnalyticsConfiguration> configuration_;
    std::deque<ReportRequest> queue_;
    bool sending_ = false;
    std::jthread worker_;  // started with the first signal; last, so it stops first
};

}  // namespace QuorlatCheck
