#pragma once
// What an own-key run will cost before anything is sent: the planned
// requests (calls) priced per token kind, with the prompt cache written by
// the first call of a paper and read by the later ones, an upper figure for
// a quarter more input, the dearest papers, the decision against the
// user's cap, and the worst case of a single call that the budget reserves.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "CheckCore/Judges/OwnKeyPricing.h"
#include "CheckCore/Judges/OwnKeyRecords.h"
#include "CheckCore/Judges/TokenEstimate.h"

namespace CheckCore {

// One planned request.
struct OwnKeyCall {
    std::string paper;                // key of the cacheable prefix; equal keys share one cached prefix
    std::string body;                 // the request body as it will be sent
    std::string hash;                 // OwnKeyBody::hash of the body
    std::int64_t prefixTokens = 0;    // estimate of the system text and paper texts, unscaled
    std::int64_t questionTokens = 0;  // estimate of the rest, unscaled
    std::int64_t paperCount = 0;
    TokenEstimate::Bound prefixBound;
    TokenEstimate::Bound questionBound;

    OwnKeyCall(std::string paper, std::string body, std::string hash, std::int64_t prefixTokens,
               std::int64_t questionTokens, std::int64_t paperCount,
               std::optional<TokenEstimate::Bound> prefixBound = std::nullopt,
               std::optional<TokenEstimate::Bound> questionBound = std::nullopt)
        : paper(std::move(paper)),
          body(std::move(body)),
          hash(std::move(hash)),
          prefixTokens(prefixTokens),
          questionTokens(questionTokens),
          paperCount(paperCount),
          prefixBound(prefixBound.value_or(TokenEstimate::Bound{prefixTokens, 0})),
          questionBound(questionBound.value_or(TokenEstimate::Bound{questionTokens, 0})) {}

    bool operator==(const OwnKeyCall&) const = default;
    std::size_t hashValue() const;
};

struct OwnKeyEstimate {
    static constexpr double boundMargin = 1.25;
    static constexpr std::int64_t defaultOutputTokensPerCall = 300;

    struct Paper {
        std::string key;
        std::int64_t calls = 0;
        std::int64_t prefixTokens = 0;  // the first call's prefix, model-scaled
        double usd = 0;
        bool operator==(const Paper&) const = default;
    };

    // The estimate against a cap.
    struct Over {
        double usd;
        double cap;
        bool operator==(const Over&) const = default;
    };
    struct MissingCap {
        bool operator==(const MissingCap&) const = default;
    };
    struct Within {
        bool operator==(const Within&) const = default;
    };
    using CapDecision = std::variant<Over, MissingCap, Within>;

    std::string model;
    std::int64_t calls = 0;
    std::int64_t papers = 0;
    std::int64_t multiPaperCalls = 0;
    std::int64_t cachedAlready = 0;
    std::int64_t inputTokens = 0;
    std::int64_t cacheWriteTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t outputTokensPerCall = defaultOutputTokensPerCall;
    double tokenScale = 1;
    double usd = 0;
    double upperUSD = 0;
    std::vector<Paper> perPaper;  // in order of the first call of each paper

    OwnKeyEstimate() = default;
    OwnKeyEstimate(const std::vector<OwnKeyCall>& calls, std::string model, const OwnKeyPricing& pricing,
                   std::int64_t outputTokensPerCall = defaultOutputTokensPerCall, std::int64_t cachedAlready = 0);

    bool operator==(const OwnKeyEstimate&) const = default;

    // The calls as groups of equal paper keys, in order of first appearance.
    static std::vector<std::vector<OwnKeyCall>> groupedByPaper(const std::vector<OwnKeyCall>& calls);
    // The expected usage of one call.
    static OwnKeyUsage expectedUsage(const OwnKeyCall& call, bool prefixCached, const OwnKeyPricing& pricing,
                                     std::int64_t outputTokens);
    // The worst usage of one call: bounds with the margin, always a cache
    // write (never a read) for a cacheable prefix, `maxTokens` of output.
    static OwnKeyUsage worstUsage(const OwnKeyCall& call, const OwnKeyPricing& pricing, std::int64_t maxTokens);
    // The worst cost of one call; with fallback models, the input billed
    // once more at the dearest fallback and the dearest output of all.
    static double worstCaseUSD(const OwnKeyCall& call, const OwnKeyPricing& pricing, std::int64_t maxTokens,
                               const std::vector<OwnKeyPricing>& fallbacks = {});

    // Uses `usd`, not `upperUSD`; no calls are always within.
    CapDecision capDecision(std::optional<double> cap) const;

    // The estimate as report text (two or three lines).
    std::string summary() const;
    // 999, 1.0k, 1.23M.
    static std::string compactTokens(std::int64_t count);
};

}  // namespace CheckCore
