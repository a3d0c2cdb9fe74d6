#pragma once
// A fake local model server on 127.0.0.1 for the model-server clients'
// tests: it answers POST to one path (by default /v1/embeddings) with
// whatever the test's responder says and remembers every request body.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace CheckCoreTest {

class LoopbackServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };
    using Responder = std::function<Reply(const std::string& body)>;

    explicit LoopbackServer(Responder responder, const std::string& path = "/v1/embeddings")
        : responder_(std::move(responder)) {
        server_.Post(path, [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard guard(mutex_);
                bodies_.push_back(req.body);
                contentTypes_.push_back(req.get_header_value("Content-Type"));
            }
            Reply reply = responder_(req.body);
            res.status = reply.status;
            res.set_content(reply.body, reply.contentType.c_str());
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the accept loop runs would be lost.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    std::vector<std::string> bodies() const {
        std::lock_guard guard(mutex_);
        return bodies_;
    }
    std::vector<std::string> contentTypes() const {
        std::lock_guard guard(mutex_);
        return contentTypes_;
    }

private:
    Responder responder_;
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> bodies_;
    std::vector<std::string> contentTypes_;
};

}  // namespace CheckCoreTest
