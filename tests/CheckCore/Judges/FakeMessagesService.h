#pragma once
// A fake of the hosted model service's Messages endpoint on 127.0.0.1:
// it answers POST /v1/messages from a script of replies (status, headers,
// body), one per request, repeating the last, and remembers each request's
// headers and body. A script step may also hold the connection silent.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace CheckCoreTest {

// The key the own-key tests use; the run's output must never show it.
inline constexpr const char* testAPIKey = "sk-ant-api03-QTEST7f3a9c2e1b5d-Zq8w";

class FakeMessagesService {
public:
    struct Step {
        int status = 200;
        std::string body;
        std::multimap<std::string, std::string> headers;
        bool silent = false;  // answer nothing until the server stops
    };
    struct Received {
        std::map<std::string, std::string> headers;  // lower-cased names
        std::vector<std::string> headerOrder;        // as sent
        std::string body;
    };

    explicit FakeMessagesService(std::vector<Step> script) : script_(std::move(script)) {
        server_.Post("/v1/messages", [this](const httplib::Request& req, httplib::Response& res) {
            Step step;
            {
                std::unique_lock guard(mutex_);
                Received r;
                for (const auto& [name, value] : req.headers) {
                    std::string lower = name;
                    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    r.headers[lower] = value;
                }
                r.body = req.body;
                received_.push_back(std::move(r));
                step = script_[std::min(received_.size() - 1, script_.size() - 1)];
                if (step.silent) {
                    released_.wait(guard, [this] { return stopping_; });
                    return;
                }
            }
            res.status = step.status;
            for (const auto& [name, value] : step.headers) res.set_header(name, value);
            res.set_content(step.body, "application/json");
        });
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeMessagesService() {
        {
            std::lock_guard guard(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
    std::vector<Received> received() const {
        std::lock_guard guard(mutex_);
        return received_;
    }

private:
    std::vector<Step> script_;
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::vector<Received> received_;
};

}  // namespace CheckCoreTest
