#pragma once
// A fake update-information endpoint on 127.0.0.1: answers GET
// /api/app-update with the test's status and body and counts the requests
// and their headers.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace UpdatesTest {

class FeedServer {
public:
    FeedServer() {
        server_.Get("/api/app-update", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(mutex_);
            ++requests_;
            clientHeaders_.push_back(request.get_header_value("X-Quorlat-Client"));
            acceptHeaders_.push_back(request.get_header_value("Accept"));
            response.status = status_;
            response.set_content(body_, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FeedServer() {
        server_.stop();
        thread_.join();
    }
    void answer(int status, std::string body) {
        std::lock_guard guard(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/app-update"; }
    int requests() const {
        std::lock_guard guard(mutex_);
        return requests_;
    }
    std::vector<std::string> clientHeaders() const {
        std::lock_guard guard(mutex_);
        return clientHeaders_;
    }
    std::vector<std::string> acceptHeaders() const {
        std::lock_guard guard(mutex_);
        return acceptHeaders_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_ = "{}";
    int requests_ = 0;
    std::vector<std::string> clientHeaders_;
    std::vector<std::string> acceptHeaders_;
};

}  // namespace UpdatesTest
