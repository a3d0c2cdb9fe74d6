/*
 * The constructor binds a listener to a loopback port and starts a background thread that runs
 * serve. The destructor shuts the listener down and joins that thread. A test reads baseURL to
 * point a client at the service and received to count the complete requests. The counter is atomic
 * because the serving thread writes it while the test thread reads it.
 */
#pragma once
// A service on 127.0.0.1 that takes each request whole (headers and the
// body its Content-Length announces) and then drops the connection without
// an answer, counting the requests it received: what a client sees when a
// connection is lost after the request went out.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace CheckCoreTest {

class DroppingService {
public:
    DroppingService() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // sin_port stays zero, so the kernel picks a free port, and getsockname then reads back
        // which one it chose.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~DroppingService() {
        // Shutting the listener down makes the blocked accept fail, so serve returns and the join
        // in the destructor does not hang.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
    int received() const { return received_; }

private:
    void serve() {
        while (!stopping_) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            std::string request;
            char buffer[4096];
            std::size_t wanted = std::string::npos;
            for (;;) {
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                // A peer that closes before the whole request has arrived is not counted.
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
                const auto end = request.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                if (wanted == std::string::npos) {
                    std::size_t body = 0;
                    const auto field = request.find("Content-Length:");
                    // The offset 15 is the length of "Content-Length:", and strtoul skips the
                    // space that follows it. A field found after the blank line belongs to the
                    // body and is ignored.
                    if (field != std::string::npos && field < end)
                        body = std::strtoul(request.c_str() + field + 15, nullptr, 10);
                    // For headers whose blank line starts at offset 100 and a length of 20, wanted
                    // is 100 + 4 + 20 = 124 bytes.
                    wanted = end + 4 + body;
                }
                if (request.size() >= wanted) {
                    ++received_;
                    break;
                }
            }
            ::close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> received_{0};
    std::thread thread_;
};

}  // namespace CheckCoreTest
