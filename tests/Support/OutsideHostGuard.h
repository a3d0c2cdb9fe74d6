#pragma once
// Tests never reach beyond this machine. A guard catches a process the test
// starts (the application, a child run of the test itself) that tries: it
// listens on 127.0.0.1 and its environment() names it as every proxy the
// process's HTTP stacks honour, libcurl's and Qt's (http_proxy, https_proxy,
// all_proxy, in both cases), with loopback addresses left direct (no_proxy),
// so that the test's own servers on 127.0.0.1 are still reached. Every
// request that comes to it, the "CONNECT host:443" of https or the absolute
// URL of plain http, is noted and answered 403; nothing leaves the machine.
//
// A guard fails its test, when it goes, for every attempt the test did not
// take with takeAttempts().

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport {

class OutsideHostGuard {
public:
    OutsideHostGuard() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(wake_) != 0) {
            ADD_FAILURE() << "the outside-host guard cannot listen on 127.0.0.1";
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    OutsideHostGuard(const OutsideHostGuard&) = delete;
    OutsideHostGuard& operator=(const OutsideHostGuard&) = delete;

    ~OutsideHostGuard() {
        if (thread_.joinable()) {
            const char stop = 0;
            (void)!::write(wake_[1], &stop, 1);
            thread_.join();
        }
        for (int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
        for (const std::string& attempt : takeAttempts())
            ADD_FAILURE() << "a started process tried to reach beyond this machine: " << attempt;
    }

    // The variables that lead a process's requests here.
    std::vector<std::pair<std::string, std::string>> environment() const {
        const std::string proxy = "http://127.0.0.1:" + std::to_string(port_);
        const std::string direct = "localhost,127.0.0.1,::1";
        return {{"http_proxy", proxy},  {"https_proxy", proxy}, {"all_proxy", proxy}, {"HTTP_PROXY", proxy},
                {"HTTPS_PROXY", proxy}, {"ALL_PROXY", proxy},   {"no_proxy", direct}, {"NO_PROXY", direct}};
    }

    // The attempts noted so far (each the first line of its request),
    // which no longer fail the test.
    std::vector<std::string> takeAttempts() {
        std::lock_guard lock(mutex_);
        return std::exchange(attempts_, {});
    }

    // How many connections came here so far, those of taken attempts
    // included.
    int connections() const { return connections_; }

    // Waits until an attempt was noted or `limit` passed.
    bool waitForAttempt(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(mutex_);
                if (!attempts_.empty()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    void serve() {
        for (;;) {
            pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (watched[1].revents) return;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++connections_;
            std::string line = firstLine(client);
            static const char refused[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::write(client, refused, sizeof refused - 1);
            ::close(client);
            std::lock_guard lock(mutex_);
            attempts_.push_back(line.empty() ? "a connection without a request" : std::move(line));
        }
    }

    // The request's first line, read for at most two seconds.
    static std::string firstLine(int client) {
        std::string read;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        char buffer[512];
        while (read.find("\r\n") == std::string::npos && read.size() < 4096) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            read.append(buffer, static_cast<std::size_t>(n));
        }
        return read.substr(0, read.find("\r\n"));
    }

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> attempts_;
};

}  // namespace TestSupport
