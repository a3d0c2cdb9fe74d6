#pragma once
// One POST of a JSON body to an endpoint of a local model server (such as
// the llama.cpp server), shared by the embedding client and the text-model
// client. The endpoint URL is the server's base URL with the endpoint's
// path appended (a path the base URL already has is kept).
//
// Plain http is accepted only for loopback hosts (127.0.0.0/8, ::1,
// localhost), which are reached without a proxy; any other host needs
// https. Redirects are not followed. Replies larger than maxReplyBytes, a
// connection that fails, and an exchange that makes no progress for the
// time-out are transport failures; a requested stop ends the exchange with
// QuorlatSupport::Cancelled.

#include <array>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct ModelServerExchange {
    ModelServerExchange() = delete;

    enum class Failure {
        transport,  // the exchange itself failed: refused, timed out, reset, too large
        insecure,   // the URL is not https, nor http to a loopback host, or is malformed
    };
    using Error = QuorlatSupport::Error<Failure>;

    static constexpr std::size_t maxReplyBytes = 256u << 20;

    // Whatever HTTP answer came back, whatever its status.
    struct Reply {
        std::string url;  // the endpoint asked
        long status = 0;  // 0: the answer was not HTTP
        std::string body;
    };

    // The endpoint URL: `baseURL` with the path components of `path` (no
    // leading "/") appended. Throws Error(insecure) for a URL that will not
    // be used.
    static std::string endpoint(const std::string& baseURL, std::string_view path);

    // POSTs `body` with "Content-Type: application/json" to the endpoint;
    // `timeout` is the seconds without progress before the exchange is given
    // up (60 when it is not a positive number); a reply body of more than
    // `replyCap` bytes is a transport failure. Throws Error or
    // QuorlatSupport::Cancelled.
    static Reply post(const std::string& baseURL, std::string_view path, const std::string& body, double timeout,
                      std::stop_token stop, std::size_t replyCap = maxReplyBytes);
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::ModelServerExchange::Failure> {
    using V = CheckCore::ModelServerExchange::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 2> table{{
        {V::transport, "transport"},
        {V::insecure, "insecure"},
    }};
};
