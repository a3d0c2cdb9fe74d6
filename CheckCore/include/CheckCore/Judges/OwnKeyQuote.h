#pragma once
// The cost quote of an own-key run, made before anything is sent: how many
// sentences go out, over how many papers, how many answers of the previous
// run are taken over, the estimate with its upper figure, and the worst
// case of every single request by its body hash (the run gate reserves
// these). It repeats the rule stage's retrieval for every claim with the
// judge the run will use; it changes nothing and sends nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

#include "CheckCore/Judges/OwnKeyEstimate.h"
#include "CheckCore/Judges/OwnKeyJudge.h"
#include "CheckCore/Session/CheckRequest.h"

namespace CheckCore {

struct OwnKeyQuote {
    // Output tokens assumed per call in the estimate.
    static constexpr std::int64_t outputTokensPerCall = 300;
    // The output ceiling of a dialect that names none of its own.
    static constexpr std::int64_t defaultMaxTokens = 16000;

    std::string modelName;  // the chosen model's display name
    OwnKeyEstimate estimate;
    std::int64_t sentences = 0;               // claims that will be sent, one call each
    std::int64_t papers = 0;                  // distinct papers those claims cite
    std::int64_t reused = 0;                  // claims whose previous answer is taken over
    std::map<std::string, double> worstCase;  // request-body hash to its worst-case USD
    double limitUSD = 0;

    bool operator==(const OwnKeyQuote&) const = default;

    // The largest single worst case; 0 when there is none.
    double largestWorstCase() const noexcept;

    // The quote of a run of `request` judged by `model`; none when the
    // model has no price. Paper texts that cannot be read make a claim's
    // request impossible: such a claim counts nowhere. Throws
    // QuorlatSupport::Cancelled when `stop` is requested (checked between claims).
    static std::optional<OwnKeyQuote> make(const CheckRequest& request, const OwnKeyJudge& model, std::string modelName,
                                           double limitUSD, std::stop_token stop = {});
};

}  // namespace CheckCore
