#pragma once
// The hosted service's prices of one model, USD per million tokens, and the
// fixed price list looked up by exact model id.

#include <cstdint>
#include <optional>
#include <string_view>

namespace CheckCore {

struct OwnKeyPricing {
    double input = 0;
    double output = 0;
    double cacheWrite = 0;
    double cacheRead = 0;
    std::int64_t minimumCacheableTokens = 0;
    double tokenScale = 1;

    bool operator==(const OwnKeyPricing&) const = default;

    // The row whose id equals `model` exactly (case-sensitive, untrimmed).
    static std::optional<OwnKeyPricing> forModel(std::string_view model) noexcept;
};

}  // namespace CheckCore
