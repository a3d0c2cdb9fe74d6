#pragma once
// Which engine judges one check and why, decided once per start of a check
// from the own-key resolution, the manuscript's language, the machine's
// memory, the on-device model store's state and the user's setting.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QuorlatCheck/Manuscripts/ManuscriptLanguage.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/Session/VerdictBuckets.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

struct JudgingPlan {
    enum class Reason { model, language, lowMemory, noModel, modelOff, notOffered };
    enum class KeyNotUsed { mainland, invalidKey, offline, declined };

    JudgeEngine engine;
    bool usesModel = false;
    Reason reason = Reason::notOffered;
    std::optional<KeyNotUsed> keyNotUsed;

    bool operator==(const JudgingPlan&) const = default;

    // The least physical memory with which the on-device model may judge.
    static constexpr std::uint64_t minimumModelMemory = 7'000'000'000ULL;

    struct Inputs {
        // The own key's engine when it resolved as usable.
        std::optional<JudgeEngine> ownKey = std::nullopt;
        // Why the own key is not used; nothing when it is off or usable.
        std::optional<KeyNotUsed> keyNotUsed = std::nullopt;
        ManuscriptLanguage language = ManuscriptLanguage::english();
        std::uint64_t physicalMemory = 0;
        // Only an installed model counts; downloading, verifying and failed
        // are no model.
        JudgeModelStore::Phase modelPhase = JudgeModelStore::Phase::notInstalled;
        bool useModel = true;  // "check.useModel"
    };
    // The first row that holds: a usable own key, a language other than
    // English, low memory, no model, the model switched off, else the model.
    static JudgingPlan decide(const Inputs& inputs);
};

// The memory the plan counts with: the lesser of the machine's physical
// memory and the memory limit of the process's control group; 0 when it
// cannot be told.
std::uint64_t physicalMemoryBytes();
// The tightest memory limit of the groups named in `selfCgroup` (the text
// of /proc/self/cgroup) and their ancestors below `cgroupRoot`: "memory.max"
// of the unified hierarchy, "memory/.../memory.limit_in_bytes" of the older
// memory controller; none when no limit is set.
std::optional<std::uint64_t> cgroupMemoryLimit(const std::filesystem::path& cgroupRoot, std::string_view selfCgroup);

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::JudgingPlan::Reason> {
    using R = QuorlatCheck::JudgingPlan::Reason;
    static constexpr std::array<std::pair<R, std::string_view>, 6> table{{
        {R::model, "model"},
        {R::language, "language"},
        {R::lowMemory, "lowMemory"},
        {R::noModel, "noModel"},
        {R::modelOff, "modelOff"},
        {R::notOffered, "notOffered"},
    }};
};

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::JudgingPlan::KeyNotUsed> {
    using K = QuorlatCheck::JudgingPlan::KeyNotUsed;
    static constexpr std::array<std::pair<K, std::string_view>, 4> table{{
        {K::mainland, "mainland"},
        {K::invalidKey, "invalidKey"},
        {K::offline, "offline"},
        {K::declined, "declined"},
    }};
};
