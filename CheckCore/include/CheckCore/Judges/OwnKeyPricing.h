#pragma once
// The hosted service's prices of one model, USD per million tokens, and the
// fixed price list looked up by exact model id.

#include <cstdint>
#include <optional>
#include <string_view>

#include "CheckCore/Judges/OwnKeyRecords.h"

namespace CheckCore {

struct OwnKeyPricing {
    double input = 0;
    double output = 0;
    double cacheWrite = 0;
    double cacheRead = 0;
    std::int64_t minimumCacheableTokens = 0;
    double tokenScale = 1;

    bool operator==(const OwnKeyPricing&) const = default;
    std::size_t hash() const;

    // The price of a usage in USD: each token count times its price per
    // million.
    double usd(const OwnKeyUsage& usage) const noexcept;
    // ceil(factor * (tokens * tokenScale)): a character-based count in the
    // model's tokens (factor 1), or its worst-case scaled part (1.25).
    std::int64_t scaledTokens(std::int64_t tokens, double factor = 1) const noexcept;

    // The row whose id equals `model` exactly (case-sensitive, untrimmed).
    static std::optional<OwnKeyPricing> forModel(std::string_view model) noexcept;
};

}  // namespace CheckCore
