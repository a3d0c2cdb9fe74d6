/*
 * Delivers usage signals as JSON POSTs, one at a time, on a worker thread that starts lazily.
 * send() builds each request under lock_, queues it and wakes work(). work() pops a request,
 * releases the lock while posting, then notifies changed_, so waitUntilSent() returns once the
 * queue is empty and nothing is in flight. The destructor stops the worker, which then discards
 * whatever is still queued.
 */
#include "QuorlatCheck/Observability/AnalyticsSignalClient.h"

#include <chrono>
#include <ctime>

#include "QuorlatCheck/Support/UUID.h"
#include "QuorlatSupport/Json.h"

namespace QuorlatCheck {

namespace {

// Whole seconds in UTC, written in ISO 8601 form with a "Z" suffix.
std::string utcTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

AnalyticsSignalClient::AnalyticsSignalClient(std::string address, std::shared_ptr<ReportTransport> transport)
    : address_(std::move(address)), transport_(std::move(transport)), session_(UUID::random().uuidString()) {}

AnalyticsSignalClient::~AnalyticsSignalClient() {
    if (worker_.joinable()) {
        worker_.request_stop();
        { std::lock_guard hold(lock_); }
        changed_.notify_all();
        worker_.join();
    }
}

void AnalyticsSignalClient::initialize(std::shared_ptr<AnalyticsConfiguration> configuration) {
    std::lock_guard hold(lock_);
    configuration_ = std::move(configuration);
}

void AnalyticsSignalClient::send(const std::string& name, const std::map<std::string, std::string>& parameters) {
    std::lock_guard hold(lock_);
    // Checked at send time, so a signal sent before initialize() or while disabled is never
    // queued; requests already queued still go out after the flag changes.
    if (!configuration_ || configuration_->analyticsDisabled || address_.empty() || !transport_) return;
    QuorlatSupport::Json payload = QuorlatSupport::Json::object();
    for (const auto& [key, value] : parameters) payload[key] = value;
    QuorlatSupport::Json signal = {
        {"appID", configuration_->appID}, {"type", configuration_->defaultSignalPrefix + name},
        {"sessionID", session_},          {"receivedAt", utcTimestamp(std::chrono::system_clock::now())},
        {"payload", std::move(payload)},
    };
    QuorlatSupport::Json body = QuorlatSupport::Json::array();
    body.push_back(std::move(signal));
    queue_.push_back(ReportRequest{address_, {"Content-Type: application/json"}, QuorlatSupport::dumpJson(body)});
    // Started under lock_ with the first queued signal, so at most one worker ever exists.
    if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
    changed_.notify_all();
}

void AnalyticsSignalClient::waitUntilSent() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [this] { return queue_.empty() && !sending_; });
}

void AnalyticsSignalClient::work(std::stop_token stop) {
    std::unique_lock hold(lock_);
    while (!stop.stop_requested()) {
        changed_.wait(hold, [&] { return stop.stop_requested() || !queue_.empty(); });
        if (stop.stop_requested()) break;
        ReportRequest request = std::move(queue_.front());
        queue_.pop_front();
        sending_ = true;
        hold.unlock();
        // The lock is released during the post so send() never waits on the network; the stop
        // token is handed to the transport.
        transport_->post(request, stop);  // no answer, or any answer: the signal is done with
        hold.lock();
        sending_ = false;
        changed_.notify_all();
    }
    // Reached only after a stop request: queued signals are dropped and waiters are woken so
    // waitUntilSent() cannot hang.
    queue_.clear();
    sending_ = false;
    changed_.notify_all();
}

}  // namespace QuorlatCheck
