// The compare screen's decision panel: the next result to look at, the
// passage kept with a decision, the note, undo, the decided form and its
// date, the buttons' arrangement, and next and back through the path.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/DecisionPanel.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatSupport/ISO8601.h"
#include "tests/QuorlatCheck/Results/CompareFixtures.h"

namespace QuorlatCheck {
namespace {

using namespace CompareFixtures;
using CheckCore::CheckEvent;
using CheckCore::CheckResult;
using CheckCore::Reference;
using CheckCore::Trail;
using CheckCore::Verdict;
using Status = Trail::UserDecision::Status;
using B = ClaimBucket;

void click(Screen& screen, const char* name) {
    auto* button = screen.find<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

TEST(CompareDecision, TheNextResultToLookAtWrapsRoundAndCountsAMissingOneAsReview) {
    struct Case {
        const char* what;
        std::vector<std::optional<B>> buckets;
        std::size_t from;
        std::optional<std::size_t> next;
    };
    const Case cases[] = {
        {"a missing result counts", {B::review, B::confirmed, B::rejected, std::nullopt, B::supported}, 1, 3},
        {"wraps to the start", {B::review, B::confirmed, B::rejected, std::nullopt, B::supported}, 4, 0},
        {"nothing open", {B::rejected, B::unverifiable, B::confirmed}, 0, std::nullopt},
        {"one result", {B::review}, 0, std::nullopt},
        {"no result", {}, 0, std::nullopt},
        {"the wrap comes first", {B::supported, B::review, B::noEvidence}, 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(nextUndecided(c.from, c.buckets), c.next) << c.what;
}

struct DecidingOnACompareScreen : ::testing::Test {
    CheckCore::Claim said = claim("Coral cover fell by 30%.", {"a"});
    CheckResult made = result(said, Verdict::needsReview);
    void SetUp() override {
        made.judgment.evidence = candidate("a", paragraph(1, "Cover fell by 30%."));
        made.candidates = {candidate("a", paragraph(2, "Bleaching followed.", 3))};
        made.references = {Reference{.key = "a", .title = "T"}};
    }
    std::unique_ptr<Screen> screen(int width = 1000, RunOptions options = {}) {
        auto shown = std::make_unique<Screen>(makeRun({said, claim("Other.", {"b"})}, options), width);
        shown->run->handle(CheckEvent::Judged{0, made});
        shown->open(0);
        return shown;
    }
    std::optional<Trail::UserDecision> stored(Screen& s) { return s.run->decision(*s.run->results()[0]); }
};

TEST_F(DecidingOnACompareScreen, AcceptingTheEvidenceKeepsNoPassageAnotherCandidateIsKept) {
    auto s = screen();
    click(*s, "ui.compare.accept");
    ASSERT_TRUE(stored(*s));
    EXPECT_EQ(stored(*s)->status, Status::accepted);
    EXPECT_FALSE(stored(*s)->evidence);
    EXPECT_NE(s->find("ui.compare.decision"), nullptr);
    EXPECT_EQ(s->find("ui.compare.accept"), nullptr);
    click(*s, "ui.compare.undo");
    click(*s, "ui.compare.another");
    click(*s, "ui.compare.reject");
    ASSERT_TRUE(stored(*s) && stored(*s)->evidence);
    EXPECT_EQ(stored(*s)->status, Status::rejected);
    EXPECT_EQ(stored(*s)->evidence->paragraph, 2);
    EXPECT_EQ(stored(*s)->evidence->page, 3);
}

TEST_F(DecidingOnACompareScreen, TheNoteIsTrimmedCutAndKeptInTheFieldAcrossUndo) {
    auto s = screen();
    auto* note = s->find<QLineEdit>("ui.compare.note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->placeholderText(), uiText("decision.note"));
    QTest::keyClicks(note, "  fits the data  ");
    click(*s, "ui.compare.accept");
    EXPECT_EQ(stored(*s)->note, "fits the data");
    EXPECT_EQ(s->text("ui.compare.decision_note"), "fits the data");
    click(*s, "ui.compare.undo");
    EXPECT_EQ(stored(*s)->status, Status::pending);
    ASSERT_NE(s->find("ui.compare.accept"), nullptr);
    EXPECT_EQ(s->text("ui.compare.note"), "  fits the data  ");
    note->clear();
    const std::string long300(300, 'x');
    QTest::keyClicks(note, QString::fromStdString(long300));
    click(*s, "ui.compare.reject");
    EXPECT_EQ(stored(*s)->note, std::string(280, 'x'));
}

TEST_F(DecidingOnACompareScreen, TheDecidedFormShowsTheDateWhenItHasOne) {
    for (const std::optional<std::string>& date : {std::optional<std::string>("2024-05-06T07:08:09Z"),
                                                   std::optional<std::string>(), std::optional<std::string>("May 6")}) {
        SCOPED_TRACE(date.value_or("none"));
        Trail::UserDecision decision;
        decision.status = Status::rejected;
        decision.date = date;
        RunOptions options;
        options.decisions[CheckRun::claimHash(said)] = decision;
        auto s = screen(1000, options);
        auto* label = s->find("ui.compare.decision");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->accessibleName(), uiText("decision.rejected"));
        EXPECT_EQ(label->property("value").toString(), "rejected");
        if (date == "2024-05-06T07:08:09Z") {
            EXPECT_EQ(s->text("ui.compare.date"),
                      QString::fromStdString(formattedDateTime(*QuorlatSupport::parseISO8601(*date))));
        } else {
            EXPECT_EQ(s->find("ui.compare.date"), nullptr);
        }
        // The field behind a carried decision stays empty.
        click(*s, "ui.compare.undo");
        EXPECT_EQ(s->text("ui.compare.note"), "");
    }
}

TEST_F(DecidingOnACompareScreen, AnUnverifiableResultCannotBeDecidedAndUndoLeavesNoBlock) {
    made.judgment.verdict = Verdict::unverifiable;
    auto s = screen();
    EXPECT_EQ(s->find("ui.compare.note"), nullptr);
    EXPECT_EQ(s->find("ui.compare.accept"), nullptr);
    s->run->decide(*s->run->results()[0], Status::accepted, "");
    EXPECT_NE(s->find("ui.compare.undo"), nullptr);
    click(*s, "ui.compare.undo");
    EXPECT_EQ(s->find("ui.compare.undo"), nullptr);
    EXPECT_EQ(s->find("ui.compare.accept"), nullptr);
    EXPECT_EQ(s->find("ui.compare.note"), nullptr);
}

TEST(CompareDecision, ANarrowPanelStacksAcceptAboveReject) {
    for (const int width : {600, 120}) {
        SCOPED_TRACE(width);
        DecisionPanel panel;
        panel.resize(width, 300);
        panel.show();
        QCoreApplication::processEvents();
        auto* accept = shown(panel, "ui.compare.accept");
        auto* reject = shown(panel, "ui.compare.reject");
        ASSERT_TRUE(accept && reject);
        const bool stacked = panel.stacked();
        EXPECT_EQ(stacked, width < 200);
        if (stacked) {
            EXPECT_LT(accept->y(), reject->y());
        } else {
            EXPECT_EQ(accept->y(), reject->y());
            EXPECT_LT(accept->x(), reject->x());
        }
    }
}

TEST(CompareDecision, NextReplacesTheScreenSoBackLeadsToTheManuscript) {
    Screen screen(makeRun({claim("A.", {"a"}), claim("B.", {"b"}), claim("C.", {"c"})}));
    const auto& claims = screen.run->loaded().manuscript.claims;
    for (int i = 0; i < 3; ++i) screen.run->handle(CheckEvent::Judged{i, result(claims[i], Verdict::needsReview)});
    screen.open(0);
    click(screen, "ui.compare.next");
    EXPECT_EQ(screen.model->path(), (std::vector<Route>{Route::manuscript(), Route::compare(1)}));
    EXPECT_EQ(screen.text("ui.compare.claim"), "B.");
    click(screen, "ui.compare.next");
    EXPECT_EQ(screen.model->path(), (std::vector<Route>{Route::manuscript(), Route::compare(2)}));
    // DecidingOnACompareScreen the others leaves no next result.
    screen.run->decide(*screen.run->results()[0], Status::accepted, "");
    screen.run->decide(*screen.run->results()[1], Status::rejected, "");
    EXPECT_EQ(screen.find("ui.compare.next"), nullptr);
    click(screen, "ui.compare.back");
    EXPECT_EQ(screen.model->path(), (std::vector<Route>{Route::manuscript()}));
}

}  // namespace
}  // namespace QuorlatCheck
