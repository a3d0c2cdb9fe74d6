// The paper search: the filter's rules, the papers read one after another
// in reference order without headings or reference entries, a pick handed
// over once, closing without a pick, and closing while papers are read.

#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "QuorlatCheck/Results/PaperSearchView.h"
#include "QuorlatCheck/Results/ParagraphFilter.h"
#include "tests/QuorlatCheck/Results/CompareFixtures.h"

namespace QuorlatCheck {
namespace {

using namespace CompareFixtures;
using CheckCore::CheckEvent;
using CheckCore::CheckResult;
using CheckCore::Paragraph;
using CheckCore::Reference;
using CheckCore::Verdict;

// The filter is expected to trim tabs, spaces and no-break spaces around the query but not a
// newline, to fold case and canonically equal accent forms, and to match the query as one unbroken
// run of text. Accents themselves are not folded away, so "resume" finds nothing. A blank query
// keeps every paragraph.
TEST(ParagraphFilter, FindsTheQueryAsOnePieceWithoutRegardToCase) {
    const std::vector<Paragraph> paragraphs{
        paragraph(0, "Figure 2 shows the trend."),
        paragraph(1, "Her r\u00E9sum\u00E9 lists it."),
        paragraph(2, "Coral reefs declined."),
        paragraph(3, "Reefs, coral and fish."),
        paragraph(4, "No match here."),
    };
    // The second argument is the language used for case folding, which the Turkish check below
    // depends on.
    const ParagraphFilter filter(paragraphs, "en");
    struct Case {
        const char* query;
        std::vector<std::size_t> expected;
    };
    // Each row pairs a query with the indices of the paragraphs expected to match, in paragraph
    // order. For example, "e" occurs in all five texts, so all five indices come back.
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4}},
        {"   ", {0, 1, 2, 3, 4}},
        {"\t\u00A0", {0, 1, 2, 3, 4}},
        {"fig", {0}},
        {"  fig  ", {0}},
        {"FIGURE", {0}},
        {"resume", {}},
        {"R\u00C9SUM\u00C9", {1}},
        {"re\u0301sume\u0301", {1}},  // decomposed accents find the composed text
        {"coral reefs", {2}},         // two words next to each other, in that order
        {"reefs coral", {}},
        {"e", {0, 1, 2, 3, 4}},
        {"fig\n", {}},  // a line break is not trimmed
    };
    // Streaming the query into the failure message names the row that failed.
    for (const Case& c : cases) EXPECT_EQ(filter.matching(c.query), c.expected) << c.query;
    // Turkish folds the dotted capital I to a dotted i.
    const ParagraphFilter turkish({paragraph(0, "\u0130stanbul")}, "tr");
    // A sum of 1 requires exactly one of the two spellings to match under Turkish folding, without
    // fixing which one.
    EXPECT_EQ(turkish.matching("i\u0307stanbul").size() + turkish.matching("istanbul").size(), 1u);
}

// Two papers, "a" and "b", come from a fake source. The result's references list b, then a, then a
// key with no text. The run is built in SetUp with that source.
struct PaperSearchOverPapers : ::testing::Test {
    std::shared_ptr<FakePapers> papers = std::make_shared<FakePapers>();
    CheckCore::Claim said = claim("Coral cover fell.", {"a", "b"});
    CheckResult made = result(said, Verdict::needsReview);
    std::unique_ptr<CheckRun> run;
    void SetUp() override {
        CheckCore::PaperText a, b;
        a.paragraphs = {paragraph(0, "Introduction", 1, Paragraph::Kind::heading), paragraph(1, "First of a.", 1),
                        paragraph(2, "Second of a.", 2),
                        paragraph(3, "Smith 2020. A reference.", 9, Paragraph::Kind::reference)};
        b.paragraphs = {paragraph(0, "Only of b.", 4)};
        papers->texts = {{"a", a}, {"b", b}};
        // This order (b, a, missing) is the order the papers are read in. "missing" has no entry
        // in texts, so it adds no paragraphs.
        made.references = {Reference{.key = "b"}, Reference{.key = "a"}, Reference{.key = "missing"}};
        RunOptions options;
        options.sources = papers;
        run = makeRun({said}, options);
    }
};

TEST_F(PaperSearchOverPapers, ReadsThePapersInReferenceOrderWithoutHeadingsOrReferenceEntries) {
    int picks = 0;
    Paragraph picked;
    // The callback counts picks and keeps the last one, so the test can check that a pick is
    // delivered exactly once.
    PaperSearchView sheet(*run, made, [&](const Paragraph& p) {
        ++picks;
        picked = p;
    });
    sheet.show();
    // While loading, the progress widget exists and the search field stays hidden. The field
    // becomes visible only after the paragraphs arrive.
    EXPECT_NE(sheet.findChild<QWidget*>("ui.search.progress"), nullptr);
    EXPECT_FALSE(sheet.findChild<QWidget*>("ui.search.field")->isVisibleTo(&sheet));
    // paragraphs() stays empty until reading ends. waitUntil pumps the event loop for up to 10 s
    // so that results posted back to the interface thread can land.
    ASSERT_TRUE(waitUntil([&] { return sheet.paragraphs().has_value(); }, 10000));
    std::vector<std::string> texts;
    for (const auto& p : sheet.results()) texts.push_back(p.text);
    // The expected list holds b's only paragraph, then a's two body paragraphs. The "Introduction"
    // heading and the reference entry are left out.
    EXPECT_EQ(texts, (std::vector<std::string>{"Only of b.", "First of a.", "Second of a."}));
    EXPECT_TRUE(sheet.findChild<QWidget*>("ui.search.field")->isVisibleTo(&sheet));
    auto* field = sheet.findChild<QLineEdit*>("ui.search.field");
    // Changing the text is expected to refilter the list at once, so only "Second of a." remains.
    field->setText("second");
    auto* list = sheet.findChild<QListView*>("ui.search.list");
    ASSERT_EQ(list->model()->rowCount(), 1);
    // Emitting clicked directly stands in for a user clicking the single remaining row.
    Q_EMIT list->clicked(list->model()->index(0, 0));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(picked.text, "Second of a.");
    // The sheet does not close itself on a pick.
    EXPECT_TRUE(sheet.isVisible());
}

// Only a key with no text is cited. Loading must still finish, with a present but empty list. The
// fixture's result is reassigned before the sheet is built, because the sheet reads it at
// construction.
TEST_F(PaperSearchOverPapers, PapersWithoutTextGiveAnEmptyListUnderTheField) {
    made.references = {Reference{.key = "missing"}};
    PaperSearchView sheet(*run, made, [](const Paragraph&) {});
    ASSERT_TRUE(waitUntil([&] { return sheet.paragraphs().has_value(); }, 10000));
    EXPECT_TRUE(sheet.paragraphs()->empty());
    EXPECT_EQ(sheet.findChild<QListView*>("ui.search.list")->model()->rowCount(), 0);
}

// The compare screen is opened on claim 0 with one candidate passage. The search sheet is opened
// and then closed without a pick. The searching flag must drop, nothing may be chosen, and the
// passage must still show the candidate's text.
TEST_F(PaperSearchOverPapers, CloseWithoutAPickLeavesThePassageAsItWas) {
    made.candidates = {candidate("a", paragraph(1, "First of a."))};
    // The Judged event stores the result with its candidate, so the compare screen has a passage
    // to show.
    run->handle(CheckEvent::Judged{0, made});
    // The screen takes over ownership of the run, so run is not used after this line.
    Screen screen(std::move(run));
    screen.open(0);
    screen.find<QPushButton>("ui.compare.search")->click();
    ASSERT_NE(screen.view->searchSheet(), nullptr);
    EXPECT_TRUE(screen.view->state().searching);
    screen.view->searchSheet()->findChild<QPushButton*>("ui.search.close")->click();
    EXPECT_FALSE(screen.view->state().searching);
    EXPECT_FALSE(screen.view->state().chosen);
    EXPECT_EQ(screen.text("ui.compare.passage"), "First of a.");
}

// PaperSearchOverPapers whose reading waits until the test lets it go on.
struct SlowPapers : CheckCore::PaperTextProvider {
    // Every call to text() blocks on this lock and condition until release() sets go.
    std::mutex lock;
    std::condition_variable changed;
    bool go = false;
    // served is atomic because text() runs away from the interface thread while the test polls the
    // count.
    std::atomic<int> served = 0;
    std::optional<CheckCore::PaperText> text(const Reference&) override {
        std::unique_lock<std::mutex> held(lock);
        // Waiting with a predicate still returns if release() ran before the wait began, and it
        // ignores spurious wakeups.
        changed.wait(held, [this] { return go; });
        ++served;
        CheckCore::PaperText text;
        text.paragraphs = {paragraph(0, "Late.")};
        return text;
    }
    // go is set under the lock and notify_all is called after the lock is dropped, which wakes
    // every blocked reader.
    void release() {
        {
            std::lock_guard<std::mutex> held(lock);
            go = true;
        }
        changed.notify_all();
    }
};

// The sheet is deleted while its first read is blocked. After release, exactly one read may
// finish, and no pick may reach the deleted sheet.
TEST(PaperSearch, ClosingWhileLoadingDropsWhatArrivesLater) {
    auto slow = std::make_shared<SlowPapers>();
    RunOptions options;
    options.sources = slow;
    const auto said = claim("Cover fell.", {"a", "b"});
    auto run = makeRun({said}, options);
    CheckResult made = result(said, Verdict::needsReview);
    made.references = {Reference{.key = "a"}, Reference{.key = "b"}};
    int picks = 0;
    // The sheet is created with new so the test can delete it in the middle of loading.
    auto* sheet = new PaperSearchView(*run, made, [&](const Paragraph&) { ++picks; });
    sheet->show();
    delete sheet;
    slow->release();
    // This waits until the blocked read has returned its text.
    ASSERT_TRUE(waitUntil([&] { return slow->served >= 1; }, 10000));
    // Let the late answer reach the interface thread and be dropped.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The count must stay 1, so key "b" is never requested after the sheet is gone.
    EXPECT_EQ(slow->served, 1);  // nothing more is asked once the sheet is gone
    EXPECT_EQ(picks, 0);
}

}  // namespace
}  // namespace QuorlatCheck
