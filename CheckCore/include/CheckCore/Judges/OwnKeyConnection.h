#pragma once
// The HTTP connection under the own-key client: sends one request and hands
// back whatever HTTP answer came, whatever its status. Failing to get an
// answer is an Error whose case says whether a later attempt may succeed.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "CheckCore/Judges/OwnKeyDialect.h"
#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct OwnKeyHTTPResponse {
    int status = 0;
    // Lower-cased names; a header whose name or value is not UTF-8 text is
    // left out, and of names equal but for case one value is kept.
    OwnKeyHeaders headers;
    std::string body;
};

class OwnKeyConnection {
public:
    enum class Failure {
        cancelled,
        // Transient: a later attempt may succeed.
        timedOut,
        networkConnectionLost,
        cannotConnectToHost,
        notConnectedToInternet,
        dnsLookupFailed,
        cannotFindHost,
        secureConnectionFailed,
        badServerResponse,
        // Anything else that kept an answer from coming.
        other,
        // The answer was not HTTP.
        notHTTP,
    };

    // `code` is the connection's own number for what went wrong (libcurl's
    // result code for the curl connection). `requestSent` tells whether any
    // of the request went out, so that the service may have taken it; when
    // the connection does not say, every failure but those that come before
    // a connection stands (cannot connect, no network, no host, no secure
    // connection) counts as sent.
    class Error : public QuorlatSupport::Error<Failure> {
    public:
        Error(Failure failure, int code, const std::string& message, std::optional<bool> requestSent = std::nullopt)
            : QuorlatSupport::Error<Failure>(failure, message),
              code_(code),
              requestSent_(requestSent.value_or(!failsBeforeSending(failure))) {}
        int code() const noexcept { return code_; }
        bool requestSent() const noexcept { return requestSent_; }

    private:
        int code_;
        bool requestSent_;
    };

    virtual ~OwnKeyConnection() = default;
    // Throws Error.
    virtual OwnKeyHTTPResponse send(const OwnKeyHTTPRequest& request, std::stop_token stop) = 0;

    static bool isTransient(Failure failure) noexcept;
    // The failures that happen before anything of a request is sent.
    static bool failsBeforeSending(Failure failure) noexcept;
};

using QuorlatSupport::caseName;

// The production connection over libcurl: https only (plain http only to
// this machine, reached without a proxy), no redirects, no cookies, no
// cache, nothing written to disk; the request's time-out applies to
// silence, `sessionTimeout` bounds a whole exchange; answers beyond
// `maxReplyBytes` are refused.
class CurlOwnKeyConnection : public OwnKeyConnection {
public:
    static constexpr std::size_t maxReplyBytes = 32u << 20;

    explicit CurlOwnKeyConnection(double sessionTimeout) : sessionTimeout_(sessionTimeout) {}
    OwnKeyHTTPResponse send(const OwnKeyHTTPRequest& request, std::stop_token stop) override;
    double sessionTimeout() const noexcept { return sessionTimeout_; }

private:
    double sessionTimeout_;
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::OwnKeyConnection::Failure> {
    using V = CheckCore::OwnKeyConnection::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 11> table{{
        {V::cancelled, "cancelled"},
        {V::timedOut, "timedOut"},
        {V::networkConnectionLost, "networkConnectionLost"},
        {V::cannotConnectToHost, "cannotConnectToHost"},
        {V::notConnectedToInternet, "notConnectedToInternet"},
        {V::dnsLookupFailed, "dnsLookupFailed"},
        {V::cannotFindHost, "cannotFindHost"},
        {V::secureConnectionFailed, "secureConnectionFailed"},
        {V::badServerResponse, "badServerResponse"},
        {V::other, "other"},
        {V::notHTTP, "notHTTP"},
    }};
};
