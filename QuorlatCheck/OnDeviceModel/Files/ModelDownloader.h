#pragma once
// The transfer of the model file: one blocking libcurl download into a file,
// run on a worker thread. Only https is fetched (plain http only from this
// machine, for tests), redirects only to https. The time-out is one of
// inactivity: the connection must open, and then at least one byte arrive,
// within the idle time; a slow but steady transfer never times out.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

class ModelDownloader {
public:
    enum class Failure {
        http,      // a status outside 200...299 (0 without an HTTP answer)
        checksum,  // more bytes than the exact size (or, after the transfer, a wrong size or digest)
        network,   // transport and file-system errors, refused addresses and redirects
    };

    class Error : public std::runtime_error {
    public:
        Error(Failure failure, std::string message, int status = 0)
            : std::runtime_error(std::move(message)), failure(failure), status(status) {}
        Failure failure;
        int status;  // the HTTP status of an http failure
    };

    struct Options {
        std::chrono::milliseconds idleTimeout{60'000};
    };

    // Fraction of the transfer done, from 0 to 1, called on the downloading
    // thread as bytes arrive.
    using Progress = std::function<void(double)>;

    // Fetches `url` into `destination` (created or truncated, mode 0600) and
    // returns when all of it has arrived. `exactSize` caps the body and is
    // the total the fractions are computed against when the server sends no
    // length. Throws Error, or QuorlatSupport::Cancelled when `stop` is requested.
    static void download(const std::string& url, const std::filesystem::path& destination, std::uint64_t exactSize,
                         const Progress& progress, std::stop_token stop, Options options);
    static void download(const std::string& url, const std::filesystem::path& destination, std::uint64_t exactSize,
                         const Progress& progress, std::stop_token stop) {
        download(url, destination, exactSize, progress, std::move(stop), Options{});
    }
};

using QuorlatSupport::caseName;

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::ModelDownloader::Failure> {
    using V = QuorlatCheck::ModelDownloader::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 3> table{{
        {V::http, "http"},
        {V::checksum, "checksum"},
        {V::network, "network"},
    }};
};
