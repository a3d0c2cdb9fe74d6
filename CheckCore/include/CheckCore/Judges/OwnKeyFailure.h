#pragma once
// The kinds into which every failed own-key request or key test is sorted:
// the run gate counts them, the key test reports them, the views show them
// by text key ("ownkey.error." and the raw value).

#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

enum class OwnKeyFailure { invalidKey, forbidden, billing, rateLimited, overloaded, offline, badRequest, unreadable };

// The kind of an HTTP status during a run: 401 invalidKey, 402 billing,
// 403 forbidden, 408, 409 and 500 to 599 overloaded, 429 rateLimited,
// every other status badRequest.
OwnKeyFailure ownKeyFailure(int status) noexcept;

// The kind of an error thrown while sending an own-key request: an HTTP
// status by its code, a network error (of the client or of the connection
// under it) offline, everything else unreadable. Not for cancellation.
OwnKeyFailure ownKeyFailure(const std::exception& error) noexcept;
OwnKeyFailure ownKeyFailure(const std::exception_ptr& error) noexcept;

// The failures only the key settings or the provider's account can mend.
constexpr bool needsSettings(OwnKeyFailure failure) noexcept {
    return failure == OwnKeyFailure::invalidKey || failure == OwnKeyFailure::forbidden ||
           failure == OwnKeyFailure::billing;
}

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::OwnKeyFailure> {
    using F = CheckCore::OwnKeyFailure;
    static constexpr std::array<std::pair<F, std::string_view>, 8> table{{
        {F::invalidKey, "invalidKey"},
        {F::forbidden, "forbidden"},
        {F::billing, "billing"},
        {F::rateLimited, "rateLimited"},
        {F::overloaded, "overloaded"},
        {F::offline, "offline"},
        {F::badRequest, "badRequest"},
        {F::unreadable, "unreadable"},
    }};
};
