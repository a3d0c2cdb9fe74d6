#pragma once
// Which engine judges one check and why, decided once per start of a check
// from the own-key resolution, the manuscript's language, the machine's
// memory, the on-device model's presence and the user's setting.

#include <cstdint>
#include <optional>
#include <string>

#include "QuorlatCheck/Manuscripts/ManuscriptLanguage.h"
#include "QuorlatCheck/Session/VerdictBuckets.h"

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
        bool modelInstalled = false;
        bool useModel = true;  // "check.useModel"
    };
    // The first row that holds: a usable own key, a language other than
    // English, low memory, no model, the model switched off, else the model.
    static JudgingPlan decide(const Inputs& inputs);
};

// The machine's physical memory in bytes (0 when it cannot be told).
std::uint64_t physicalMemoryBytes();

}  // namespace QuorlatCheck
