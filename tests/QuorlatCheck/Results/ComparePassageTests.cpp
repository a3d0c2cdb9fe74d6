// The compare screen's passage panel: the candidates and the position
// shown, stepping through them, a passage picked in the paper search, the
// paper's title, the page line, the buttons and the sibling link.

#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>

#include "CheckCore/Family/FamilyPaperText.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextFolder.h"
#include "QuorlatCheck/Results/PaperSearchView.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Session/Files/PaperSources.h"
#include "tests/QuorlatCheck/FamilyTexts/FakeSibling.h"
#include "tests/QuorlatCheck/Results/CompareFixtures.h"

namespace QuorlatCheck {
namespace {

using namespace CompareFixtures;
using CheckCore::CheckEvent;
using CheckCore::CheckResult;
using CheckCore::Reference;
using CheckCore::Verdict;

QString q(const std::string& text) { return QString::fromStdString(text); }

// Builds the "k of n" position text from the same localized format the screen uses, so the tests
// compare against it in any language.
QString position(std::int64_t k, std::int64_t n) { return q(localizedFormat("compare.passage_of", {k, n})); }

// ASSERT_NE inside this void helper returns only from the helper, so a missing button is reported
// with its name while the calling test goes on and fails on its next expectation.
void click(Screen& screen, const char* name) {
    auto* button = screen.find<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Opens the search sheet, waits for its paragraphs and picks the first whose text holds `text`.
void pickInSearch(Screen& screen, const QString& text) {
    // The search sheet opens from the screen's search button and is then reached through the view,
    // not through the widget tree.
    click(screen, "ui.compare.search");
    PaperSearchView* sheet = screen.view->searchSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet's paragraphs arrive after it opens; the list is read only once they have a value,
    // waiting at most 10000 ms.
    ASSERT_TRUE(waitUntil([&] { return sheet->paragraphs().has_value(); }, 10000));
    auto* list = sheet->findChild<QListView*>("ui.search.list");
    // Rows are scanned in order and the first whose shown text contains `text` wins, so two
    // matching paragraphs would pick the earlier one.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString().contains(text)) {
            // Emitting the list's clicked signal stands for the user's click on that row.
            Q_EMIT list->clicked(index);
            return;
        }
    }
    // Reached only when no row matched.
    FAIL() << "no paragraph holds " << text.toStdString();
}

// The claim cites b before a; the evidence is a's paragraph 1, which also appears among the three
// candidates.
struct SteppingThroughPassages : ::testing::Test {
    std::shared_ptr<FakePapers> papers = std::make_shared<FakePapers>();
    CheckCore::Claim said = claim("Coral cover fell by 30% in a decade.", {"b", "a"});
    CheckResult made = result(said, Verdict::needsReview);

    void SetUp() override {
        // The evidence equals candidates[0], so the screen counts it once: three candidates read
        // "1 of 3", not "1 of 4".
        made.judgment.evidence = candidate("a", paragraph(1, "Cover fell by 30% on the reef."));
        made.candidates = {candidate("a", paragraph(1, "Cover fell by 30% on the reef.")),
                           candidate("a", paragraph(2, "Bleaching followed.")),
                           candidate("b", paragraph(3, "Fish stocks held."))};
        // Titles carry TeX dashes and braces: "---" is expected as an em dash, "--" as an en dash,
        // and "{B}" as plain "B".
        made.references = {Reference{.key = "a", .title = "Effects---and side--effects"},
                           Reference{.key = "b", .title = "Reef {B}iology"}};
        CheckCore::PaperText text;
        // Only paper b has a text, served through FakePapers; its page-7 paragraph is what the
        // search sheet offers to pick.
        text.paragraphs = {paragraph(0, "Reef biology", 1, CheckCore::Paragraph::Kind::heading),
                           paragraph(5, "A searched passage on coral decline.", 7)};
        papers->texts["b"] = text;
    }
    // Tests that change `made` must do so before calling this, since the Judged event copies the
    // result into the run at this point.
    std::unique_ptr<Screen> screen() {
        RunOptions options;
        options.sources = papers;
        auto shown = std::make_unique<Screen>(makeRun({said}, options));
        // The run has started with one claim; Judged for index 0 gives it the result, and open(0)
        // routes the view to its compare screen.
        shown->run->handle(CheckEvent::Judged{0, made});
        shown->open(0);
        return shown;
    }
};

TEST_F(SteppingThroughPassages, TheEvidenceAmongTheCandidatesCountsOnceAndAnotherWrapsRound) {
    auto s = screen();
    EXPECT_EQ(s->text("ui.compare.position"), position(1, 3));
    EXPECT_EQ(s->text("ui.compare.passage"), "Cover fell by 30% on the reef.");
    EXPECT_EQ(s->text("ui.compare.paper_title"), q("Effects\u2014and side\u2013effects"));
    EXPECT_EQ(s->text("ui.compare.another"), uiText("compare.another"));
    const std::pair<std::int64_t, const char*> steps[] = {
        {2, "Bleaching followed."}, {3, "Fish stocks held."}, {1, "Cover fell by 30% on the reef."}};
    // From 1 of 3, three clicks step through 2, 3 and back to 1, so stepping wraps round.
    for (const auto& [k, text] : steps) {
        click(*s, "ui.compare.another");
        EXPECT_EQ(s->text("ui.compare.position"), position(k, 3));
        EXPECT_EQ(s->text("ui.compare.passage"), text);
    }
    // The third candidate is of paper b: its title.
    click(*s, "ui.compare.another");
    // After the loop the position is 1 again; two more clicks reach candidate 3, paper b's.
    click(*s, "ui.compare.another");
    EXPECT_EQ(s->text("ui.compare.paper_title"), "Reef Biology");
}

// Dropping b's candidate leaves the evidence and paragraph 2, read as "1 of 2".
TEST_F(SteppingThroughPassages, TwoCandidatesBesideTheEvidenceReadOneOfTwo) {
    made.candidates.pop_back();
    auto s = screen();
    EXPECT_EQ(s->text("ui.compare.position"), position(1, 2));
}

TEST_F(SteppingThroughPassages, ASearchedPassageHidesThePositionAndBackRestoresIt) {
    auto s = screen();
    // Stepping to 2 of 3 first shows that going back restores the candidate left, not the first
    // one.
    click(*s, "ui.compare.another");
    pickInSearch(*s, "searched passage");
    // Picking a paragraph closes the sheet.
    EXPECT_EQ(s->view->searchSheet(), nullptr);
    EXPECT_EQ(s->find("ui.compare.position"), nullptr);
    EXPECT_EQ(s->text("ui.compare.passage"), "A searched passage on coral decline.");
    // The claim cites b first: the picked passage is b's.
    EXPECT_EQ(s->text("ui.compare.paper_title"), "Reef Biology");
    // The page line comes from the picked paragraph's page, 7.
    EXPECT_EQ(s->text("ui.compare.page"), q(localizedFormat("compare.page", {std::int64_t{7}})));
    EXPECT_EQ(s->text("ui.compare.another"), uiText("compare.back_to_candidates"));
    click(*s, "ui.compare.another");
    EXPECT_EQ(s->text("ui.compare.position"), position(2, 3));
    EXPECT_EQ(s->text("ui.compare.passage"), "Bleaching followed.");
}

// A highlight paragraph's page line joins the page text and the highlight note with a middle dot.
TEST(ComparePassage, AHighlightSaysSoOnItsPageLine) {
    const auto said = claim("Cover fell.", {"a"});
    CheckResult made = result(said, Verdict::needsReview);
    made.judgment.evidence = candidate("a", paragraph(4, "Cover fell.", 7, CheckCore::Paragraph::Kind::highlight));
    Screen screen(makeRun({said}));
    screen.run->handle(CheckEvent::Judged{0, made});
    screen.open(0);
    EXPECT_EQ(screen.text("ui.compare.page"),
              q(localizedFormat("compare.page", {std::int64_t{7}}) + " \u00B7 " + localized("compare.your_highlight")));
}

// Each case gives a verdict, whether the result holds a reference and a candidate passage, then
// which of four controls should be shown.
TEST(ComparePassage, ButtonsFollowWhatTheResultHolds) {
    struct Case {
        const char* what;
        Verdict verdict;
        bool references, passage;
        bool noPassage, another, search, title;
    };
    const Case cases[] = {
        {"to review with a reference and no passage", Verdict::needsReview, true, false, true, false, true, false},
        {"unverifiable with a reference", Verdict::unverifiable, true, false, true, false, false, false},
        {"no reference", Verdict::needsReview, false, true, false, false, false, false},
        {"a reference and one passage", Verdict::needsReview, true, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto said = claim("Cover fell.", {"a"});
        CheckResult made = result(said, c.verdict);
        if (c.references) made.references = {Reference{.key = "a", .title = "T"}};
        if (c.passage) made.candidates = {candidate("a", paragraph(1, "Cover fell."))};
        Screen screen(makeRun({said}));
        screen.run->handle(CheckEvent::Judged{0, made});
        screen.open(0);
        EXPECT_EQ(screen.find("ui.compare.no_passage") != nullptr, c.noPassage);
        EXPECT_EQ(screen.find("ui.compare.another") != nullptr, c.another);
        EXPECT_EQ(screen.find("ui.compare.search") != nullptr, c.search);
        EXPECT_EQ(screen.find("ui.compare.paper_title") != nullptr, c.title);
        // No case has a sibling's paper, so the sibling button never shows here, and the position
        // never shows either.
        EXPECT_EQ(screen.find("ui.compare.open_quorlat"), nullptr);
        EXPECT_EQ(screen.find("ui.compare.position"), nullptr);
    }
}

// A paper whose text a sibling application handed over opens there; a
// handed-over link of another scheme (a local file) gives no button.
TEST(ComparePassage, OpensTheSiblingsLinkAndNeverAFileLink) {
    // Each link is paired with whether the sibling button is expected.
    const std::pair<const char*, bool> links[] = {{"quorlat-lumsey://open?paper=R1", true},
                                                  {"file:///etc/passwd?paper=R1", false}};
    for (const auto& [link, shown] : links) {
        SCOPED_TRACE(link);
        TestSupport::TempFolder folder("compare-link");
        const CheckCore::FamilyRef ref{"lumsey", "personal", "R1"};
        auto shelf = std::make_shared<FamilyTextShelf>(folder.path() / "shelf");
        std::string text;
        while (text.size() < 260) text += "Received words about coral reefs. ";
        const CheckCore::FamilyPaperText file(
            ref, std::nullopt, "A title", FamilyTesting::sha('a'), 1, FamilyTesting::onDay(0), link,
            {CheckCore::FamilyPaperText::Block::make("b1", "paragraph", text, {1}, 0, {"Results"})});
        const auto received = FamilyTextFolder::receivedText(file.encoded(), "lumsey");
        // The shelf gets the text only when the variant holds a FamilyReceivedText; otherwise it
        // stays empty.
        if (const auto* got = std::get_if<FamilyReceivedText>(&received))
            shelf->store(*got, std::nullopt, FamilyTesting::onDay(0));
        // The paper sources read picks from the test's folder and have the shelf; the remaining
        // sources are left unset.
        auto sources = std::make_shared<PaperSources>(folder.path() / "picks", std::nullopt, std::nullopt, std::nullopt,
                                                      std::vector<std::filesystem::path>{}, shelf);
        RunOptions options;
        options.sources = sources;
        const auto said = claim("Coral reefs declined.", {"reef"});
        CheckResult made = result(said, Verdict::needsReview);
        // The reference carries the same family reference as the shelved text, which ties the
        // result to it.
        made.references = {Reference{.key = "reef", .title = "Reefs", .familyRef = ref}};
        made.judgment.evidence = candidate("reef", paragraph(0, text));
        Screen screen(makeRun({said}, options));
        screen.run->handle(CheckEvent::Judged{0, made});
        screen.open(0);
        auto* open = screen.find<QPushButton>("ui.compare.open_quorlat");
        EXPECT_EQ(open != nullptr, shown);
        // With no button there is nothing more to check for this link.
        if (!open) continue;
        EXPECT_EQ(open->text(), uiText("family.compare.open"));
        open->click();
        // The click goes to Screen's open service, which only records the URL, so exactly one
        // entry is expected.
        ASSERT_EQ(screen.opened.size(), 1u);
        EXPECT_EQ(screen.opened.front().scheme(), "quorlat-lumsey");
        EXPECT_TRUE(screen.opened.front().toString().contains("paper=R1"));
    }
}

}  // namespace
}  // namespace QuorlatCheck
