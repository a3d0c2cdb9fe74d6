#pragma once
// The production transport of the health run, over libcurl: https only
// (plain http only to this machine, for tests), gzip, redirects followed
// only on the same scheme, a time-out when the server goes quiet, a bound
// on the whole exchange, a cap on the answer's size, no cookies or cache,
// and cancellation that ends a transfer at once.

#include <cstddef>
#include <memory>

#include "ReferenceHealth/Online/HealthTransport.h"

namespace ReferenceHealth {

class CurlHealthTransport : public HealthTransport {
public:
    struct Options {
        // Connecting, and silence while waiting for bytes, in seconds.
        double timeout = 20.0;
        // Bound on one exchange: the smaller of this and three times `timeout`.
        double requestTimeout = 60.0;
        std::size_t maxBodyBytes = 32u * 1024u * 1024u;
        int maxRedirects = 5;
    };

    CurlHealthTransport();
    explicit CurlHealthTransport(Options options);
    ~CurlHealthTransport() override;
    CurlHealthTransport(const CurlHealthTransport&) = delete;
    CurlHealthTransport& operator=(const CurlHealthTransport&) = delete;

    // Throws HealthTransport::Error or QuorlatSupport::Cancelled.
    HealthResponse send(const HealthRequest& request, std::stop_token stop) override;

    const Options& options() const noexcept { return options_; }

    // True for "localhost", 127.0.0.0/8 and ::1.
    static bool isLoopbackHost(std::string_view host);

private:
    struct Shared;
    Options options_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace ReferenceHealth
