#pragma once
// The last answer of the maker's update check as it is kept for this
// application, for the parts that depend on it: the configuration of
// locally filed model services it carried and when it was received. The
// update check fills it; until then nothing is kept.

#include <chrono>
#include <functional>
#include <optional>

#include "QuorlatSupport/Json.h"

namespace QuorlatCheck {

struct CachedUpdateAnswer {
    // The value of "aiMainland" in the answer; none when it had none.
    std::optional<QuorlatSupport::Json> aiMainland;
    // When the answer was received; none when no time is stored.
    std::optional<std::chrono::system_clock::time_point> answeredAt;
};

// Reads the kept answer; none when nothing is kept.
using CachedUpdateAnswerSource = std::function<std::optional<CachedUpdateAnswer>()>;

// The application's source (nothing kept until the update check sets one).
CachedUpdateAnswerSource cachedUpdateAnswer();
void setCachedUpdateAnswer(CachedUpdateAnswerSource source);

}  // namespace QuorlatCheck
