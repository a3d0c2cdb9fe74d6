// Clause splitting and the widening of a claim's candidates by the best
// passage of each clause.

#include <gtest/gtest.h>

#include "CheckCore/Checker/Checker.h"
#include "tests/Support/CheckerFakes.h"

using namespace CheckCore;
using namespace CheckCore::Testing;

namespace {

// A piece of exactly n characters (n >= 10) and six words.
std::string piece(std::size_t n, char fill) { return "a b c d e " + std::string(n - 10, fill); }

// Each character is three UTF-8 bytes, so the CJK rows check that lengths are counted in
// characters rather than bytes.
std::string cjk(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "\xE6\x96\x87";  // 文
    return s;
}

}  // namespace

// Each row gives a text and the clauses Checker::clauses should return. An empty list means the
// text yields no clauses: it has no separator, its short first piece swallows the rest, or it is
// empty.
TEST(CheckerClauses, SplittingTable) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> clauses;
    };
    // The sizes set the merge order by neighbour lengths. The 13 and 14 pieces are the smallest
    // neighbours and join first; that pair then joins the 40, which leaves three clauses.
    const std::string p40 = piece(40, 'p'), p13 = piece(13, 'q'), p14 = piece(14, 'r'), p60 = piece(60, 's'),
                      p70 = piece(70, 't');
    const std::vector<Case> cases{
        {"short first piece absorbs the rest",
         "Sleep helps memory, which many recent studies of adolescents report",
         {}},
        {"no separator", "Sleep helps memory in many recent studies of adolescents and adults", {}},
        {"thousands comma splits",
         "The trial enrolled 1,200 patients across many hospital sites; the drug reduced deaths by a third",
         {"The trial enrolled 1, 200 patients across many hospital sites", "the drug reduced deaths by a third"}},
        {"smallest neighbours joined until three remain",
         p40 + ", " + p13 + ", " + p14 + ", " + p60 + ", " + p70,
         {p40 + ", " + p13 + ", " + p14, p60, p70}},
        {"short last piece joins the clause before it",
         "the first clause has quite a few words in it; the second clause also has many words in it, too",
         {"the first clause has quite a few words in it", "the second clause also has many words in it, too"}},
        {"empty pieces and blanks are dropped",
         " \tthe first clause has quite a few words ;;, ,\u3000the second clause also has many words \t",
         {"the first clause has quite a few words", "the second clause also has many words"}},
        {"full-width separators",
         "the first clause has quite a few words\xEF\xBC\x9Bthe second clause also has many words",
         {"the first clause has quite a few words", "the second clause also has many words"}},
        {"CJK of 14 characters is short", cjk(14) + "\xEF\xBC\x8C" + cjk(20), {}},
        {"CJK of 15 characters is long", cjk(15) + "\xE3\x80\x81" + cjk(15), {cjk(15), cjk(15)}},
        {"tabs do not separate words", "a\tb\tc\td\te\tf\tg, the second clause also has many words", {}},
        {"empty text", "", {}},
    };
    // The row name goes into the failure message so a failing row can be told apart.
    for (const Case& c : cases) EXPECT_EQ(Checker::clauses(c.text), c.clauses) << c.name;
}

namespace {

// Two halves joined by ", and", so the splitter gives a sleep clause and a heart clause.
const std::string claimText =
    "Sleep duration of 8 hours improved memory consolidation in adolescents, "
    "and exercise training lowered resting heart rate in older adults";
// The decoy and the broad passage cover both halves of the claim and rank
// first for the whole claim; each clause is best served by its own passage.
const std::string decoy =
    "Sleep duration of 8 hours, exercise training, memory, heart, adolescents, older adults, improved, lowered.";
const std::string broad = "Sleep duration, exercise training, memory, heart, adolescents, older adults, improved.";
const std::string sleepPassage = "Sleep duration of 8 hours improved memory consolidation in adolescents.";
const std::string heartPassage = "Exercise training lowered resting heart rate in older adults after 8 weeks.";

// One paper of four passages. The checker is built with the given topK, no embedding retrieval,
// and clause retrieval on.
struct Widening {
    std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
    Checker checker;
    std::vector<PaperIndex> papers;

    explicit Widening(std::int64_t topK)
        : checker(LibraryIndex(), provider, std::make_shared<ScriptedJudge>(), topK, std::nullopt, true) {
        // The passages sit in the order decoy, broad, sleep, heart within the one paper.
        papers.emplace_back("paper", paperText({decoy, broad, sleepPassage, heartPassage}));
    }
};

std::vector<std::string> texts(const std::vector<Candidate>& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.paragraph.text);
    return out;
}

}  // namespace

// For the whole claim, heart ranks above sleep. Widening puts each clause's best passage right
// after the first candidate, in clause order, keeps the rest behind them, and lists none twice.
TEST(CheckerClauses, ClauseBestsMoveUpBehindTheFirstCandidateOnce) {
    Widening w(5);
    const auto whole = w.checker.candidates(claimText, w.papers);
    ASSERT_EQ(texts(whole), (std::vector<std::string>{decoy, heartPassage, sleepPassage, broad}));
    const auto widened = w.checker.widenedByClauses(claimText, w.papers, whole);
    EXPECT_EQ(texts(widened), (std::vector<std::string>{decoy, sleepPassage, heartPassage, broad}));
    // Taken from the whole-claim list, with its scores.
    EXPECT_EQ(widened[1], whole[2]);
}

TEST(CheckerClauses, APassageOnlyAClauseFoundGetsTheClaimsMatchedNumbers) {
    Widening w(1);  // one passage per paper: the whole claim finds only the heart passage
    // The number stands in the second clause; the first clause's passage
    // holds it too, so it is matched there for the whole claim.
    const std::string claim =
        "Sleep duration improved memory consolidation in adolescents, "
        "and exercise training lowered resting heart rate in older adults after 8 weeks";
    // With topK 1 only the heart passage survives for the whole claim. The sleep passage can
    // therefore come in only through the first clause's search.
    const auto whole = w.checker.candidates(claim, w.papers);
    ASSERT_EQ(texts(whole), std::vector<std::string>{heartPassage});
    const auto widened = w.checker.widenedByClauses(claim, w.papers, whole);
    ASSERT_EQ(texts(widened), (std::vector<std::string>{heartPassage, sleepPassage}));
    // The 8 sits in the second clause, yet the sleep passage, reached through the first clause, is
    // given it. Its matched numbers are taken from the whole claim, while the first clause
    // searched alone matches none.
    EXPECT_EQ(widened[1].matchedNumbers, std::vector<std::string>{"8"});
    EXPECT_TRUE(w.checker.candidates("Sleep duration improved memory consolidation in adolescents", w.papers)
                    .front()
                    .matchedNumbers.empty());
}

TEST(CheckerClauses, RepeatedPassagesAreListedOnceWhenWidened) {
    Widening w(5);
    // A second copy of the same paper, so each passage appears once per copy in the whole-claim
    // list.
    w.papers.push_back(w.papers.front());  // the paper cited twice
    const auto whole = w.checker.candidates(claimText, w.papers);
    ASSERT_EQ(whole.size(), 8u);
    // Four passages per copy give 8 candidates; widening keeps each passage once, which leaves 4.
    EXPECT_EQ(w.checker.widenedByClauses(claimText, w.papers, whole).size(), 4u);
    // Without clauses nothing changes.
    EXPECT_EQ(w.checker.widenedByClauses("no clauses here", w.papers, whole), whole);
}

// prepare resolves through the library and provider instead of a ready paper list, then widens the
// candidates and cuts them to topK 2.
TEST(CheckerClauses, PrepareWidensOnlyWhenOnAndCutsToTopK) {
    Widening w(2);
    w.provider->texts["paper"] = paperText({decoy, broad, sleepPassage, heartPassage});
    // One library reference with key "paper", so the claim's citation resolves to the provider
    // text set above.
    w.checker.library = LibraryIndex({[] {
                                         Reference r;
                                         r.key = "paper";
                                         return r;
                                     }()},
                                     {});
    Checker::IndexCache cache;
    const auto on = w.checker.prepare(claimCiting(claimText, {"paper"}), cache);
    // With widening, the sleep passage takes second place ahead of heart. Without it the
    // whole-claim order stands, and the cut keeps heart.
    EXPECT_EQ(texts(on.candidates), (std::vector<std::string>{decoy, sleepPassage}));
    w.checker.clauseRetrieval = false;
    // The same cache serves both calls, so the paper is indexed once across them.
    const auto off = w.checker.prepare(claimCiting(claimText, {"paper"}), cache);
    EXPECT_EQ(texts(off.candidates), (std::vector<std::string>{decoy, heartPassage}));
}
