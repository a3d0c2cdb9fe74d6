/*
 * Tests how a CheckRequest picks between the rule-only and the model check, and the names its plan
 * enums and CheckEvent payloads carry. PlanJudge is a model judge that never judges; it only
 * reports whether it runs locally. makeRequest builds a request around either no judge or a
 * PlanJudge. The table test sends each case through plan(), and a second test calls
 * CheckPlan::decide directly. The remaining tests pin the request's defaults, the spellings that
 * QuorlatSupport::rawValue and fromRawValue accept, and the event name that goes with each
 * CheckEvent payload.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CheckCore/Session/CheckRequest.h"

namespace CheckCore {
namespace {

// A model judge that never judges; only its placement matters to the plan.
class PlanJudge : public ModelBackedJudge {
public:
    // local_ becomes runsLocally(), and the table below shows the plan checks device memory only
    // for judges where this is true.
    explicit PlanJudge(bool local) : local_(local) {}
    std::string engine() const override { return "model:test"; }
    JudgeMethod method() const override { return JudgeMethod{3, "test", "paraphrase"}; }
    Judgment judge(const Claim&, const std::vector<Candidate>&, const std::vector<PaperIndex>&,
                   std::stop_token) override {
        return {};
    }
    std::optional<std::string> requestHash(const Claim&, const std::vector<Candidate>&,
                                           const std::vector<PaperIndex>&) const override {
        return std::nullopt;
    }
    bool runsLocally() const override { return local_; }

private:
    bool local_;
};

// none leaves the request's model null, onDevice builds a PlanJudge whose runsLocally() is true,
// and hosted builds one where it is false.
enum class JudgeKind { none, onDevice, hosted };

struct PlanCase {
    const char* name;
    JudgeKind judge;
    // Absent means the device memory is unknown, and the table expects a local judge to get the
    // model mode in that case.
    std::optional<std::uint64_t> deviceMemory;
    std::optional<std::uint64_t> minimum;  // absent: the request's default
    CheckMode mode;
    CheckPlan::Reason reason;
};

CheckRequest makeRequest(JudgeKind kind, std::optional<std::uint64_t> deviceMemory,
                         std::optional<std::uint64_t> minimum) {
    // Stays null for JudgeKind::none, so the request has no model at all.
    std::shared_ptr<ModelBackedJudge> model;
    if (kind != JudgeKind::none) model = std::make_shared<PlanJudge>(kind == JudgeKind::onDevice);
    CheckRequest request{.model = model,
                         .deviceMemory = deviceMemory,
                         .runID = "run-1",
                         .toolVersion = "1.0",
                         .libraryType = "bibtex",
                         .engine = "local"};
    // Without a minimum the request keeps its default one.
    if (minimum) request.minimumModelMemory = *minimum;
    return request;
}

// The rows show these rules: with no judge the plan is rules/noModel whatever the memory; a local
// judge needs deviceMemory >= minimum, so 7,000,000,000 against the default passes and
// 6,999,999,999 fails with lowMemory; a hosted judge gets model even with 1 byte or an unreachable
// minimum.
TEST(CheckPlan, PlansModeAndReasonFromTheJudgeAndTheMemory) {
    using R = CheckPlan::Reason;
    // The "minimum above signed range" row compares 2^62 with UINT64_MAX; the expected lowMemory
    // shows the comparison must stay unsigned.
    const PlanCase cases[] = {
        {"no judge, plenty of memory", JudgeKind::none, 64'000'000'000ULL, std::nullopt, CheckMode::rules, R::noModel},
        {"no judge, little memory", JudgeKind::none, 1, std::nullopt, CheckMode::rules, R::noModel},
        {"no judge, memory unknown", JudgeKind::none, std::nullopt, std::nullopt, CheckMode::rules, R::noModel},
        {"on device, exactly the minimum", JudgeKind::onDevice, 7'000'000'000ULL, std::nullopt, CheckMode::model,
         R::model},
        {"on device, one byte short", JudgeKind::onDevice, 6'999'999'999ULL, std::nullopt, CheckMode::rules,
         R::lowMemory},
        {"on device, memory unknown", JudgeKind::onDevice, std::nullopt, std::nullopt, CheckMode::model, R::model},
        {"on device, zero memory", JudgeKind::onDevice, 0, std::nullopt, CheckMode::rules, R::lowMemory},
        {"on device, largest memory", JudgeKind::onDevice, UINT64_MAX, std::nullopt, CheckMode::model, R::model},
        {"on device, minimum above signed range", JudgeKind::onDevice, 1ULL << 62, UINT64_MAX, CheckMode::rules,
         R::lowMemory},
        {"on device, zero minimum", JudgeKind::onDevice, 0, 0, CheckMode::model, R::model},
        {"hosted, one byte", JudgeKind::hosted, 1, std::nullopt, CheckMode::model, R::model},
        {"hosted, unreachable minimum", JudgeKind::hosted, 0, UINT64_MAX, CheckMode::model, R::model},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = makeRequest(c.judge, c.deviceMemory, c.minimum);
        const auto [mode, reason] = request.plan();
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(reason, c.reason);
        // The mode is model exactly when the reason is model, so no row may pair the model mode
        // with lowMemory or noModel.
        EXPECT_EQ(mode == CheckMode::model, reason == R::model);
    }
}

// When the first argument is false, the result is noModel even with 1 byte of memory, while true
// with the same memory gives lowMemory and true with unknown memory gives model.
TEST(CheckPlan, DecideWithoutModelIgnoresMemory) {
    EXPECT_EQ(CheckPlan::decide(false, 1, 7'000'000'000ULL),
              std::make_pair(CheckMode::rules, CheckPlan::Reason::noModel));
    EXPECT_EQ(CheckPlan::decide(true, 1, 7'000'000'000ULL),
              std::make_pair(CheckMode::rules, CheckPlan::Reason::lowMemory));
    EXPECT_EQ(CheckPlan::decide(true, std::nullopt, 7'000'000'000ULL),
              std::make_pair(CheckMode::model, CheckPlan::Reason::model));
}

// A fresh request has a 7,000,000,000-byte minimum, no manuscript id, all four hooks empty, and
// health options that allow no network and have no cache.
TEST(CheckPlan, RequestDefaultsMinimumMemoryAndStartsWithoutHooksOrIdentifier) {
    const auto request = makeRequest(JudgeKind::none, std::nullopt, std::nullopt);
    EXPECT_EQ(request.minimumModelMemory, 7'000'000'000ULL);
    EXPECT_FALSE(request.manuscriptID.has_value());
    EXPECT_FALSE(request.hooks.onEvent);
    EXPECT_FALSE(request.hooks.onTrail);
    EXPECT_FALSE(request.hooks.runHealth);
    EXPECT_FALSE(request.hooks.onWaitingForHealth);
    EXPECT_FALSE(request.healthOptions.mayUseNetwork());
    EXPECT_EQ(request.healthOptions.cache, nullptr);
}

// The raw values are snake_case. The camelCase case names and a capitalised "Model" are rejected.
// allCases lists rules before model.
TEST(CheckPlan, RawValuesReadOnlyTheirOwnSpelling) {
    using R = CheckPlan::Reason;
    EXPECT_EQ(QuorlatSupport::fromRawValue<R>("low_memory"), R::lowMemory);
    EXPECT_EQ(QuorlatSupport::fromRawValue<R>("no_model"), R::noModel);
    EXPECT_EQ(QuorlatSupport::fromRawValue<R>("model"), R::model);
    EXPECT_EQ(QuorlatSupport::fromRawValue<R>("lowMemory"), std::nullopt);
    EXPECT_EQ(QuorlatSupport::fromRawValue<R>("noModel"), std::nullopt);
    EXPECT_EQ(QuorlatSupport::rawValue(R::lowMemory), "low_memory");
    EXPECT_EQ(QuorlatSupport::fromRawValue<CheckMode>("rules"), CheckMode::rules);
    EXPECT_EQ(QuorlatSupport::fromRawValue<CheckMode>("model"), CheckMode::model);
    EXPECT_EQ(QuorlatSupport::fromRawValue<CheckMode>("Model"), std::nullopt);
    EXPECT_EQ((QuorlatSupport::allCases<CheckMode>()), (std::vector<CheckMode>{CheckMode::rules, CheckMode::model}));
}

// Each payload type maps to one snake_case event name, whatever the payload's field values are.
TEST(CheckEvent, NamesFollowThePayload) {
    const std::pair<CheckEvent, std::string_view> cases[] = {
        {CheckEvent::Started{3, CheckMode::model, CheckPlan::Reason::model}, "started"},
        {CheckEvent::Ruled{}, "ruled"},
        {CheckEvent::RulesFinished{}, "rules_finished"},
        {CheckEvent::Health{}, "health"},
        {CheckEvent::Judged{}, "judged"},
        {CheckEvent::Saved{"/tmp/a.quorlat-check.json", std::nullopt}, "saved"},
        {CheckEvent::SaveFailed{"/tmp/a.quorlat-check.json", "no folder"}, "save_failed"},
        {CheckEvent::Finished{}, "finished"},
    };
    for (const auto& [event, name] : cases) EXPECT_EQ(event.name(), name);
    const CheckEvent started = CheckEvent::Started{3, CheckMode::model, CheckPlan::Reason::model};
    ASSERT_TRUE(started.is<CheckEvent::Started>());
    // Started's first field is the claim count, 3 here. get() gives null when asked for a payload
    // type the event does not hold.
    EXPECT_EQ(started.get<CheckEvent::Started>()->claims, 3);
    EXPECT_EQ(started.get<CheckEvent::Ruled>(), nullptr);
}

}  // namespace
}  // namespace CheckCore
