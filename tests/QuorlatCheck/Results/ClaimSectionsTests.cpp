// The claim list: sections by verdict bucket in display order with counts,
// manuscript order with gaps, rows updated in place, place texts, keys,
// badges, the row's value and the route a click pushes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Language/AppLanguage.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Results/ClaimSections.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "tests/QuorlatCheck/Results/ResultsFixtures.h"

namespace QuorlatCheck {
namespace {

using namespace ResultsFixtures;
using CheckCore::CheckEvent;
using CheckCore::Issue;
using CheckCore::Verdict;
using Status = CheckCore::Trail::UserDecision::Status;

// The visible sections' bucket case names, top to bottom, with their counts.
std::vector<std::pair<std::string, long long>> sectionsShown(const ClaimSections& list) {
    std::vector<std::pair<std::string, long long>> shown;
    for (ClaimBucket bucket : allClaimBuckets()) {
        const QString name = QString::fromLatin1(rawValue(bucket).data());
        auto* header = list.findChild<QLabel*>("ui.bucket." + name);
        auto* section = list.findChild<QWidget*>("ui.section." + name);
        if (section && section->isVisibleTo(&list))
            shown.emplace_back(std::string(rawValue(bucket)), header->property("count").toLongLong());
    }
    return shown;
}

std::vector<std::string> rowsIn(const QWidget& section) {
    std::vector<std::string> names;
    auto* layout = static_cast<const ResultSection&>(section).rows();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* widget = layout->itemAt(i)->widget()) names.push_back(widget->objectName().toStdString());
    return names;
}

// A run whose rule results read "review" (needs review) or "supported"
// (a final model supported under a policy that keeps the mark).
struct Feed {
    std::unique_ptr<CheckRun> run;
    Feed(std::vector<CheckCore::Claim> claims) : run(fakeRun(std::move(claims))) {
        run->handle(CheckEvent::Started{static_cast<std::int64_t>(run->loaded().manuscript.claims.size())});
    }
    void give(int index, Verdict verdict, std::vector<Issue> issues = {}) {
        run->handle(CheckEvent::Ruled{index, result(run->loaded().manuscript.claims[index], verdict, issues)});
    }
};

TEST(ClaimSections, BucketsInDisplayOrderWithCountsEqualToRows) {
    Feed feed({claim("A.", {"a"}), claim("B.", {"b"}), claim("C.", {"c"}), claim("D.", {"d"})});
    feed.give(0, Verdict::needsReview);
    feed.give(1, Verdict::unverifiable);
    feed.give(3, Verdict::needsReview);
    ClaimSections list;
    list.refresh(feed.run.get(), false);
    const auto shown = sectionsShown(list);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::pair<std::string, long long>{"review", 2}));
    EXPECT_EQ(shown[1], (std::pair<std::string, long long>{"unverifiable", 1}));
    EXPECT_EQ(rowsIn(*list.findChild<QWidget*>("ui.section.review")),
              (std::vector<std::string>{"ui.claim.0", "ui.claim.3"}));
    EXPECT_EQ(list.findChild<QLabel*>("ui.bucket.review")->text().toStdString(), localized("bucket.review") + "  2");
    EXPECT_EQ(list.findChild<ResultSection*>("ui.section.review")->footer()->text().toStdString(),
              localized("bucket.review.footer"));

    // Rejecting the one unverifiable claim moves its row; the emptied
    // bucket's section goes, the row itself stays the same widget.
    QWidget* row = list.findChild<QWidget*>("ui.claim.1");
    feed.run->decide(*feed.run->results()[1], Status::rejected, "");
    list.refresh(feed.run.get(), false);
    const auto after = sectionsShown(list);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].first, "review");
    EXPECT_EQ(after[1], (std::pair<std::string, long long>{"rejected", 1}));
    EXPECT_EQ(list.findChild<QWidget*>("ui.claim.1"), row);
    EXPECT_EQ(list.findChildren<QWidget*>("ui.claim.1").size(), 1);
}

TEST(ClaimSections, ReviewAndSupportedOnlyGiveTwoSectionsReviewFirst) {
    CheckRun::Setup setup;
    setup.parts.loaded.manuscript.claims = {claim("A.", {"a"}), claim("B.", {"b"}), claim("C.", {"c"})};
    setup.policy = VerdictPolicy{false, true, true};
    CheckRun run(std::move(setup));
    run.handle(CheckEvent::Started{3});
    const auto& claims = run.loaded().manuscript.claims;
    auto supported = result(claims[0], Verdict::supported);
    supported.judgment.method = CheckCore::JudgeMethod{};
    supported.judgment.method->model = "judge";
    run.handle(CheckEvent::Judged{0, supported});
    run.handle(CheckEvent::Ruled{1, result(claims[1], Verdict::needsReview)});
    run.handle(CheckEvent::Judged{2, supported});
    ClaimSections list;
    list.refresh(&run, false);
    const auto shown = sectionsShown(list);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::pair<std::string, long long>{"review", 1}));
    EXPECT_EQ(shown[1], (std::pair<std::string, long long>{"supported", 2}));
    EXPECT_EQ(rowsIn(*list.findChild<QWidget*>("ui.section.supported")),
              (std::vector<std::string>{"ui.claim.0", "ui.claim.2"}));
}

TEST(ClaimSections, ManuscriptOrderKeepsIndicesAndNamesBuckets) {
    Feed feed({claim("A.", {"a"}), claim("B.", {"b"}), claim("C.", {"c"})});
    feed.give(0, Verdict::needsReview);
    feed.give(2, Verdict::unverifiable);
    ClaimSections list;
    list.refresh(feed.run.get(), true);
    EXPECT_TRUE(sectionsShown(list).empty());
    auto* ordered = list.findChild<QWidget*>("ui.section.manuscript");
    ASSERT_TRUE(ordered->isVisibleTo(&list));
    EXPECT_EQ(rowsIn(*ordered), (std::vector<std::string>{"ui.claim.0", "ui.claim.2"}));
    EXPECT_EQ(list.findChild<QWidget*>("ui.claim.1"), nullptr);
    // Each row names its bucket in manuscript order, not in grouped order.
    auto bucketShown = [&](const char* row) {
        for (auto* label : list.findChild<QWidget*>(row)->findChildren<QLabel*>())
            if (label->isVisibleTo(&list) && label->text() == bucketTitle(ClaimBucket::unverifiable)) return true;
        return false;
    };
    EXPECT_TRUE(bucketShown("ui.claim.2"));
    list.refresh(feed.run.get(), false);
    EXPECT_FALSE(ordered->isVisibleTo(&list));
    EXPECT_FALSE(bucketShown("ui.claim.2"));
}

TEST(ClaimSections, PlaceTexts) {
    using Location = CheckCore::SourceLocation;
    struct Case {
        Location location;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{"intro.tex", 12, 3, 4}, "intro.tex:12"},
        {{"paper.pdf", std::nullopt, 3, 4}, localizedFormat("place.page", {std::string("paper.pdf"), std::int64_t{4}})},
        {{"paper.docx", std::nullopt, 3, std::nullopt},
         localizedFormat("place.paragraph", {std::string("paper.docx"), std::int64_t{3}})},
        {{"paper.md", std::nullopt, std::nullopt, std::nullopt}, "paper.md"},
    };
    for (const Case& c : cases) EXPECT_EQ(placeText(c.location), c.expected);
    EXPECT_NE(localizedFormat("place.page", {std::string("x"), std::int64_t{4}}).find('4'), std::string::npos);
}

TEST(ClaimSections, RowShowsKeysTwiceBadgesInOrderAndItsValue) {
    Feed feed({claim("Twice [1, 1].", {"smith", "smith"}), claim("Gone.", {"gone"}), claim("Fine.", {"ok"})});
    feed.give(0, Verdict::needsReview, {Issue::referenceNotFound, Issue::lowOverlap, Issue::retracted});
    feed.give(1, Verdict::unverifiable, {Issue::lowOverlap});
    feed.give(2, Verdict::needsReview, {Issue::numberMismatch});
    ClaimSections list;
    list.resize(900, 600);
    list.refresh(feed.run.get(), false);

    auto* row = list.findChild<QWidget*>("ui.claim.0");
    bool keysShown = false;
    for (auto* label : row->findChildren<QLabel*>()) keysShown |= label->text() == "paper.tex \u00B7 smith, smith";
    EXPECT_TRUE(keysShown);
    auto* retracted = row->findChild<QWidget*>("ui.claim.badge.retracted");
    auto* notFound = row->findChild<QWidget*>("ui.claim.badge.reference_not_found");
    ASSERT_TRUE(retracted->isVisibleTo(&list));
    ASSERT_TRUE(notFound->isVisibleTo(&list));
    auto* badges = retracted->parentWidget();
    EXPECT_LT(badges->layout()->indexOf(retracted), badges->layout()->indexOf(notFound)) << "retraction first";
    EXPECT_FALSE(list.findChild<QWidget*>("ui.claim.1")->findChild<ClaimBadges*>()->isVisibleTo(&list))
        << "other issues give no badge area";

    // The bucket as value and description, never translated.
    auto* numbers = list.findChild<QWidget*>("ui.claim.2");
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::ar, false, {}));
    ClaimSections arabic;
    arabic.refresh(feed.run.get(), false);
    auto* arabicRow = arabic.findChild<QWidget*>("ui.claim.2");
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
    for (QWidget* shown : {numbers, arabicRow}) {
        EXPECT_EQ(shown->property("value").toString().toStdString(), "checkNumbers");
        EXPECT_EQ(shown->accessibleDescription().toStdString(), "checkNumbers");
    }
}

TEST(ClaimSections, AClickOpensItsOwnIndex) {
    Feed feed({claim("A.", {"a"}), claim("B.", {"b"})});
    feed.give(1, Verdict::needsReview);
    ClaimSections list;
    std::vector<std::size_t> opened;
    list.setOpen([&](std::size_t index) { opened.push_back(index); });
    list.refresh(feed.run.get(), false);
    static_cast<QAbstractButton*>(list.findChild<QWidget*>("ui.claim.1"))->click();
    EXPECT_EQ(opened, std::vector<std::size_t>{1});
}

TEST(ClaimSections, ARuleStageRowWorksUntilTheRunEnds) {
    Feed feed({claim("A.", {"a"})});
    feed.run->handle(CheckEvent::Ruled{0, result(feed.run->loaded().manuscript.claims[0], Verdict::needsReview, {},
                                                 CheckCore::CheckResult::Stage::rules)});
    ClaimSections list;
    list.refresh(feed.run.get(), false);
    auto working = [&] {
        for (auto* bar : list.findChild<QWidget*>("ui.claim.0")->findChildren<QProgressBar*>())
            if (bar->isVisibleTo(&list)) return true;
        return false;
    };
    EXPECT_TRUE(working());
    feed.run->handle(CheckEvent::Finished{CheckCore::CheckOutcome{}});
    list.refresh(feed.run.get(), false);
    EXPECT_FALSE(working()) << "a stopped run shows no work in progress";
}

TEST(ClaimSections, AManuscriptWithoutClaimsSaysSoInBothOrders) {
    auto run = fakeRun({});
    for (bool ordered : {false, true}) {
        ClaimSections list;
        list.refresh(run.get(), ordered);
        EXPECT_TRUE(list.findChild<QWidget*>("ui.manuscript.no_claims")->isVisibleTo(&list));
        EXPECT_TRUE(sectionsShown(list).empty());
        EXPECT_FALSE(list.findChild<QWidget*>("ui.section.manuscript")->isVisibleTo(&list));
    }
}

}  // namespace
}  // namespace QuorlatCheck
