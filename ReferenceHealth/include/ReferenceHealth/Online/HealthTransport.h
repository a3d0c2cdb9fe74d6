#pragma once
// Carries one HTTP exchange of the health run. Any HTTP status is a
// successful exchange; only failing to obtain an HTTP answer is a failure.
// The request gate is the one caller in a health run, and it treats every
// failure alike.

#include <array>
#include <stop_token>
#include <string_view>
#include <utility>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"
#include "ReferenceHealth/Online/HealthExchange.h"

namespace ReferenceHealth {

class HealthTransport {
public:
    enum class Failure {
        notHTTP,      // something answered, but not with HTTP
        unavailable,  // the transport cannot be used at all
        network,      // no connection, TLS failure, connection dropped
        timedOut,     // the server went quiet, or the exchange took too long
        tooLarge,     // the answer is larger than the transport accepts
        refused,      // an address or redirect the transport will not follow
    };
    using Error = QuorlatSupport::Error<Failure>;

    virtual ~HealthTransport() = default;

    // Throws Error, or QuorlatSupport::Cancelled when `stop` is requested while
    // the exchange runs.
    virtual HealthResponse send(const HealthRequest& request, std::stop_token stop) = 0;
};

using QuorlatSupport::caseName;

}  // namespace ReferenceHealth

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::HealthTransport::Failure> {
    using V = ReferenceHealth::HealthTransport::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 6> table{{
        {V::notHTTP, "notHTTP"},
        {V::unavailable, "unavailable"},
        {V::network, "network"},
        {V::timedOut, "timedOut"},
        {V::tooLarge, "tooLarge"},
        {V::refused, "refused"},
    }};
};
