#pragma once
// Whether a check run asks a language model after the rules, and why: the
// plan a run derives from its request's judge and the device memory.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "CheckCore/Retrieval/Judge.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

// Whether a run asks a language model after the rules.
enum class CheckMode { rules, model };

struct CheckPlan {
    CheckPlan() = delete;

    // Why a run has its mode. The mode is "model" exactly when the reason is.
    enum class Reason { model, noModel, lowMemory };

    // The least device memory an on-device model judge needs, in bytes.
    static constexpr std::uint64_t defaultMinimumModelMemory = 7'000'000'000ULL;

    // Without a model: rules, no_model. With one: model, unless the device
    // memory is known and below the minimum (rules, low_memory).
    static std::pair<CheckMode, Reason> decide(bool hasModel, std::optional<std::uint64_t> deviceMemory,
                                               std::uint64_t minimumModelMemory);
    // The plan for a request's judge: a judge whose model does not run on
    // this machine is not held to the memory floor.
    static std::pair<CheckMode, Reason> decide(const ModelBackedJudge* model, std::optional<std::uint64_t> deviceMemory,
                                               std::uint64_t minimumModelMemory);
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::CheckMode> {
    using M = CheckCore::CheckMode;
    static constexpr std::array<std::pair<M, std::string_view>, 2> table{{
        {M::rules, "rules"},
        {M::model, "model"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::CheckPlan::Reason> {
    using R = CheckCore::CheckPlan::Reason;
    static constexpr std::array<std::pair<R, std::string_view>, 3> table{{
        {R::model, "model"},
        {R::noModel, "no_model"},
        {R::lowMemory, "low_memory"},
    }};
};
