// The status header: the phase's text and counts, the spinner and Stop
// while the run can be stopped, the progress bar, the plan's note and the
// PDF note.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/StatusHeader.h"
#include "tests/QuorlatCheck/Results/ResultsFixtures.h"
#include "tests/Support/QtTestApplication.h"

QUORLAT_QT_TEST_APPLICATION;

namespace QuorlatCheck {
namespace {

using namespace ResultsFixtures;
using CheckCore::CheckEvent;
using CheckCore::Verdict;
using Reason = JudgingPlan::Reason;

// Each claim cites the same key "k". Only the number of claims matters in these tests.
std::vector<CheckCore::Claim> claims(int count) {
    std::vector<CheckCore::Claim> made;
    for (int i = 0; i < count; ++i) made.push_back(claim("Claim " + std::to_string(i) + ".", {"k"}));
    return made;
}

// Each case feeds events to a fresh ten-claim run before the header is built. Exactly one of the
// status and done labels exists. The spinner and Stop show only while the run is working, and the
// bar shows only when permille is set.
TEST(StatusHeader, PhasesShowTheirTextSpinnerStopAndBar) {
    struct Case {
        const char* name;
        std::function<void(CheckRun&)> feed;
        std::string text;
        bool working;                 // spinner and Stop
        std::optional<int> permille;  // the bar
    };
    const std::vector<Case> cases{
        {"preparing", [](CheckRun&) {}, localized("run.preparing"), true, std::nullopt},
        {"rules(0,0)", [](CheckRun& run) { run.handle(CheckEvent::Started{0}); },
         localizedFormat("run.rules", {std::int64_t{0}, std::int64_t{0}}), true, std::nullopt},
        {"rules(3,10)",
         [](CheckRun& run) {
             // Started{10} followed by three Ruled events gives the rules phase at 3 of 10, which
             // is a bar value of 300.
             run.handle(CheckEvent::Started{10});
             for (int i = 0; i < 3; ++i)
                 run.handle(CheckEvent::Ruled{i, result(run.loaded().manuscript.claims[i], Verdict::needsReview)});
         },
         localizedFormat("run.rules", {std::int64_t{3}, std::int64_t{10}}), true, 300},
        {"finished",
         [](CheckRun& run) {
             CheckCore::CheckOutcome outcome;
             // A complete outcome leads to "finished". The default outcome used in the next case
             // leads to "stopped".
             outcome.complete = true;
             run.handle(CheckEvent::Started{10});
             run.handle(CheckEvent::Finished{outcome});
         },
         localizedFormat("run.finished", {std::int64_t{10}}), false, std::nullopt},
        {"stopped",
         [](CheckRun& run) {
             run.handle(CheckEvent::Started{10});
             run.handle(CheckEvent::Finished{CheckCore::CheckOutcome{}});
         },
         localizedFormat("run.stopped", {std::int64_t{10}}), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = fakeRun(claims(10));
        c.feed(*run);
        StatusHeader header;
        header.setRun(run.get());
        const bool over = !c.working;
        auto* status = shown<QLabel>(header, over ? "ui.run.done" : "ui.run.status");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text().toStdString(), c.text);
        // findChild is used here, so the other label must not exist at all, not just be hidden.
        EXPECT_EQ(header.findChild<QLabel*>(over ? "ui.run.status" : "ui.run.done"), nullptr);
        EXPECT_EQ(shown(header, "ui.run.spinner") != nullptr, c.working);
        EXPECT_EQ(shown(header, "ui.run.stop") != nullptr, c.working);
        auto* bar = shown<QProgressBar>(header, "ui.run.progress");
        // This assertion stops the case before *c.permille is read when no bar is expected.
        ASSERT_EQ(bar != nullptr, c.permille.has_value());
        if (bar) {
            EXPECT_EQ(bar->value(), *c.permille);
        }
    }
}

// Progress is the number done divided by the total. With zero claims there is no value, and the
// Finished and Confirming phases have none either. Model{5,5} gives 5/5 = 1.0.
TEST(StatusHeader, ProgressIsAShareOfAtLeastOneClaim) {
    using Phase = CheckRun::Phase;
    EXPECT_EQ(runProgress(Phase{Phase::Rules{0, 0}}), std::nullopt);
    EXPECT_DOUBLE_EQ(*runProgress(Phase{Phase::Rules{3, 10}}), 0.3);
    EXPECT_DOUBLE_EQ(*runProgress(Phase{Phase::Model{5, 5}}), 1.0);
    EXPECT_EQ(runProgress(Phase{Phase::Finished{true}}), std::nullopt);
    EXPECT_EQ(runProgress(Phase{Phase::Confirming{}}), std::nullopt);
}

TEST(StatusHeader, EachPlanReasonHasItsNoteAndTheModelNone) {
    // Reason::model has no note. Every other reason maps to its own localization key, and
    // notOffered maps to "plan.mainland".
    const std::vector<std::pair<Reason, std::optional<std::string>>> rows{
        {Reason::model, std::nullopt},          {Reason::language, "plan.language"},
        {Reason::lowMemory, "plan.low_memory"}, {Reason::noModel, "plan.no_model"},
        {Reason::modelOff, "plan.model_off"},   {Reason::notOffered, "plan.mainland"},
    };
    for (const auto& [reason, key] : rows) {
        SCOPED_TRACE(key.value_or("model"));
        auto run = fakeRun(claims(1), ManuscriptSource::Kind::latex, {JudgeEngine::onDevice(), true, reason, {}});
        StatusHeader header;
        header.setRun(run.get());
        auto* note = shown<QLabel>(header, "ui.run.plan");
        ASSERT_EQ(note != nullptr, key.has_value());
        if (note) {
            EXPECT_EQ(note->text().toStdString(), localized(*key));
        }
    }
}

// The PDF note depends only on the manuscript kind. It is checked while preparing, during rules
// and after finishing.
TEST(StatusHeader, APDFManuscriptIsNotedInEveryPhase) {
    for (const auto kind : {ManuscriptSource::Kind::latex, ManuscriptSource::Kind::markdown,
                            ManuscriptSource::Kind::word, ManuscriptSource::Kind::pdf}) {
        const bool pdf = kind == ManuscriptSource::Kind::pdf;
        auto run = fakeRun(claims(2), kind);
        StatusHeader header;
        header.setRun(run.get());
        EXPECT_EQ(shown(header, "ui.run.pdf") != nullptr, pdf) << "preparing";
        run->handle(CheckEvent::Started{2});
        // The header does not follow the run by itself here, so refresh() re-reads it after each
        // event.
        header.refresh();
        EXPECT_EQ(shown(header, "ui.run.pdf") != nullptr, pdf) << "rules";
        CheckCore::CheckOutcome outcome;
        outcome.complete = true;
        run->handle(CheckEvent::Finished{outcome});
        header.refresh();
        EXPECT_EQ(shown(header, "ui.run.pdf") != nullptr, pdf) << "finished";
    }
}

// With the own-key engine, once rules have finished the status uses "ownkey.run.progress". It is
// expected to show 0 of 5, so none of the five rules-stage results counts as done.
TEST(StatusHeader, OwnKeyProgressUsesItsOwnText) {
    auto run = fakeRun(claims(5), ManuscriptSource::Kind::latex,
                       {JudgeEngine::ownKey("anthropic", "m"), true, Reason::model, {}});
    run->handle(CheckEvent::Started{5});
    for (int i = 0; i < 5; ++i)
        run->handle(CheckEvent::Ruled{i, result(run->loaded().manuscript.claims[i], Verdict::needsReview, {},
                                                CheckCore::CheckResult::Stage::rules)});
    run->handle(CheckEvent::RulesFinished{});
    EXPECT_EQ(runStatusText(*run), localizedFormat("ownkey.run.progress", {std::int64_t{0}, std::int64_t{5}}));
}

}  // namespace
}  // namespace QuorlatCheck
