// Passage search: exact idf and BM25 values, coverage, number matching and
// the order of candidates.

#include <gtest/gtest.h>

#include <cmath>

#include "CheckCore/Retrieval/PaperIndex.h"
#include "RetrievalFixtures.h"

using namespace CheckCore;
using namespace CheckCoreTest;

namespace {

// Collects the passage texts of a result list in rank order, so a test can look at what was found
// without the scores.
std::vector<std::string> texts(const std::vector<Candidate>& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.paragraph.text);
    return out;
}

}  // namespace

TEST(PassageSearch, IdfAndScoresAreExact) {
    // Terms per passage: [cat, dog], [cat, fish, fish], [bird]; average length 2.
    PaperIndex index("k", paper({"cat dog.", "cat fish fish.", "bird."}));
    // Tokenising keeps repeated terms and drops the full stop, so this passage has length 3
    // against an average of (2 + 3 + 1) / 3 = 2.
    ASSERT_EQ(index.terms()[1], (std::vector<std::string>{"cat", "fish", "fish"}));
    EXPECT_NEAR(index.idf("cat"), 0.47000362924573563, 1e-12);  // ln(1.5 / 2.5 + 1)
    EXPECT_NEAR(index.idf("fish"), 0.9808292530117263, 1e-12);  // ln(2.5 / 1.5 + 1)
    // A term in no passage gets the largest idf rather than an error: df 0 gives (3 - 0 + 0.5) /
    // (0 + 0.5) + 1 = 8.
    EXPECT_NEAR(index.idf("absent"), std::log(3.5 / 0.5 + 1), 1e-12);

    // "bird." holds neither query term, so only two of the three passages come back.
    auto found = index.search("cat fish", 10);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].paragraph.text, "cat fish fish.");
    EXPECT_NEAR(found[0].score, 1.5725612026838962, 1e-12);
    EXPECT_DOUBLE_EQ(found[0].coverage, 1.0);
    EXPECT_EQ(found[1].paragraph.text, "cat dog.");
    // "cat dog." has exactly the average length and one "cat", so its BM25 score comes down to
    // idf(cat) alone.
    EXPECT_NEAR(found[1].score, 0.47000362924573563, 1e-12);
    // Coverage is the idf-weighted share of query terms the passage holds: 0.4700 / (0.4700 +
    // 0.9808) ≈ 0.3240.
    EXPECT_NEAR(found[1].coverage, 0.32395435407723944, 1e-12);
    EXPECT_EQ(found[0].key, "k");
    EXPECT_FALSE(found[0].similarity.has_value());
    EXPECT_FALSE(found[0].fused.has_value());
    EXPECT_NEAR(index.coverage("cat fish", 1), 1.0, 1e-12);
    EXPECT_NEAR(index.coverage("cat fish", 0), 0.32395435407723944, 1e-12);
    // coverage takes a passage index; passage 2 ("bird.") holds no query term and gets 0.
    EXPECT_EQ(index.coverage("cat fish", 2), 0.0);
}

TEST(PassageSearch, ATermInEveryPassageStillScores) {
    PaperIndex index("k", paper({"cat dog.", "cat fish.", "cat bird."}));
    // Every passage holds "cat", so df equals the passage count; the added 1 inside the log keeps
    // idf at ln(8/7), above zero, so the term still scores.
    EXPECT_NEAR(index.idf("cat"), std::log(0.5 / 3.5 + 1), 1e-12);
    EXPECT_GT(index.idf("cat"), 0);
    EXPECT_EQ(index.search("cat", 10).size(), 3u);
}

TEST(PassageSearch, QueriesWithoutTermsFindNothing) {
    // Single digits are no terms, so this query is stop words and a number.
    PaperIndex index("k", paper({"The rate was 5 percent.", "It is 5."}));
    // "it", "is" and "the" are stop words and "5" is a single digit, so the query has no terms and
    // nothing matches, not even the passages holding 5.
    EXPECT_TRUE(index.search("it is the 5", 10).empty());
    EXPECT_TRUE(index.search("", 10).empty());
    // A query without terms has coverage 0 rather than a division by zero.
    EXPECT_EQ(index.coverage("it is the", 0), 0.0);
}

TEST(PassageSearch, APassageWithoutQueryTermsIsNeverACandidate) {
    PaperIndex index("k", paper({"Growth reached 5 percent.", "Nothing relevant 5."}));
    // "5" is no term, so the number alone cannot make "Nothing relevant 5." a candidate.
    auto found = index.search("growth 5", 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].paragraph.index, 0);
}

TEST(PassageSearch, LimitsAndThePoolOfThirty) {
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back("signal number " + std::string(static_cast<std::size_t>(i % 5 + 1), 'x') + ".");
    PaperIndex index("k", paper(many));
    EXPECT_TRUE(index.search("signal", 0).empty());
    // At most 30 candidates are kept, however large the limit.
    EXPECT_EQ(index.search("signal", 100).size(), 30u);
    EXPECT_EQ(index.search("signal", 7).size(), 7u);
    EXPECT_THROW(index.search("signal", -1), std::invalid_argument);
    // Valid passage indices here run from 0 to 39.
    EXPECT_THROW(index.coverage("signal", 40), std::out_of_range);
}

TEST(PassageSearch, RepeatingAQueryWordChangesNothing) {
    PaperIndex index("k", paper({"cat dog.", "cat fish fish.", "bird dog."}));
    auto once = index.search("cat dog", 10);
    // Query terms are deduplicated, so repeats change neither score nor coverage.
    auto twice = index.search("cat cat dog dog cat", 10);
    ASSERT_EQ(once.size(), twice.size());
    for (std::size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(once[i].score, twice[i].score);
        EXPECT_EQ(once[i].coverage, twice[i].coverage);
    }
}

TEST(PassageSearch, EqualValuesKeepPassageOrder) {
    PaperIndex index("k", paper({"cat bird.", "dog bird.", "cat bird.", "fish."}));
    // Passages 0, 1 and 2 have equal length and one "bird", so their scores tie; ties keep passage
    // order, and "fish." is left out.
    auto found = index.search("bird", 10);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].paragraph.index, 0);
    EXPECT_EQ(found[1].paragraph.index, 1);
    EXPECT_EQ(found[2].paragraph.index, 2);
}

TEST(PassageSearch, NumbersMatchByTheQueryNumbersRule) {
    struct Case {
        const char* query;
        const char* passage;
        std::vector<std::string> matched;
    };
    // 12% matches the fraction 0.12; a passage value with more decimals (3.14) matches the shorter
    // query value 3.1, but not the other way round; each mention of a repeated number is listed;
    // different values never match.
    const Case cases[] = {
        {"Recall fell 12% overall.", "Recall fell by a fraction of 0.12 overall.", {"12%"}},
        {"Recall was 3.1 points.", "Recall was 3.14 points.", {"3.1"}},
        {"Recall was 3.14 points.", "Recall was 3.1 points.", {}},
        {"Recall was 5 or 5 points.", "Recall was 5 points.", {"5", "5"}},
        {"Recall was 7 points.", "Recall was 8 points.", {}},
    };
    for (const auto& c : cases) {
        PaperIndex index("k", paper({c.passage}));
        // The shared words keep each passage a candidate, so only matchedNumbers varies between
        // cases.
        auto found = index.search(c.query, 5);
        ASSERT_EQ(found.size(), 1u) << c.query;
        EXPECT_EQ(found[0].matchedNumbers, c.matched) << c.query;
    }
}

TEST(PassageSearch, CoverageCanOvertakeTheBestScore) {
    // The first passage repeats the query's rarest term and scores highest
    // by BM25; the second holds every query term.
    std::vector<std::string> texts{"sleep sleep sleep sleep sleep sleep.", "memory recall sleep."};
    for (int i = 0; i < 8; ++i) texts.push_back("memory recall.");
    PaperIndex index("k", paper(texts));
    auto found = index.search("sleep memory recall", 3);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].paragraph.index, 1);
    EXPECT_EQ(found[1].paragraph.index, 0);
    EXPECT_NEAR(found[0].score, 1.6405820489401373, 1e-12);
    EXPECT_NEAR(found[1].score, 2.3117233971867197, 1e-12);
    // lexicalValue adds 0.3 times the score's share of the top score to coverage: passage 1 holds
    // all three terms, coverage 1, so 1 + 0.3 × 1.6406 / 2.3117 ≈ 1.2129.
    EXPECT_NEAR(PaperIndex::lexicalValue(found[0], {}, found[1].score), 1.2129037649058703, 1e-12);
    // Passage 0 lacks "memory" and "recall", so its coverage is about 0.8348; even with the full
    // score share it reaches only 0.8348 + 0.3 ≈ 1.1348 and ranks second.
    EXPECT_NEAR(PaperIndex::lexicalValue(found[1], {}, found[1].score), 1.1347954415721764, 1e-12);
}

TEST(PassageSearch, AMatchedNumberAddsItsShare) {
    // Equal scores and coverage: the passage holding the query's number
    // moves ahead of the earlier one.
    PaperIndex index("k", paper({"growth 7 units.", "growth 5 units."}));
    // "of" is a stop word and "5" no term, so both passages hold "growth" and "units": coverage 1
    // and equal scores.
    auto found = index.search("growth of 5 units", 5);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].score, found[1].score);
    EXPECT_EQ(found[0].paragraph.index, 1);
    EXPECT_EQ(found[0].matchedNumbers, std::vector<std::string>{"5"});
    auto numbers = Numbers::mentions("growth of 5 units");
    // 1.0 for coverage, 0.3 for the full score share and 0.15 for the matched number.
    EXPECT_NEAR(PaperIndex::lexicalValue(found[0], numbers, found[0].score), 1.0 + 0.3 + 0.15, 1e-12);
    EXPECT_NEAR(PaperIndex::lexicalValue(found[1], numbers, found[0].score), 1.0 + 0.3, 1e-12);
}

TEST(PassageSearch, WithoutQueryNumbersTheOrderIsCoveragePlusScoreShare) {
    PaperIndex index("k", paper({"alpha beta beta beta beta.", "alpha gamma.", "beta delta."}));
    auto found = index.search("alpha gamma beta", 10);
    ASSERT_EQ(found.size(), 3u);
    double top = 0;
    for (const auto& c : found) top = std::max(top, c.score);
    std::vector<double> values;
    for (const auto& c : found) {
        EXPECT_TRUE(c.matchedNumbers.empty());
        // With an empty number list, lexicalValue is coverage plus the score share alone, and the
        // returned order must fall along it.
        values.push_back(PaperIndex::lexicalValue(c, {}, top));
    }
    EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
    EXPECT_EQ(texts(found).size(), 3u);
}
