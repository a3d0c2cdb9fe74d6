// Claim revisions and the carry-over of ids and decisions from the previous
// trail of a manuscript.

#include <gtest/gtest.h>

#include "CheckCore/CheckCoreJSON.h"
#include "CheckCore/Retrieval/Hedges.h"
#include "CheckCore/Trail/ClaimRevision.h"
#include "QuorlatSupport/Characters.h"
#include "TrailTesting.h"

namespace {

using namespace CheckCore;
using Status = Trail::UserDecision::Status;

// Each case gives the similarity expected for a pair of wordings, or nullopt where the pair must
// not count as a revision. The numbers follow one minus the token edit distance over the longer
// token count. For example, one inserted word gives 1 - 1/7. Swapping 12 for 15 would give a high
// ratio, yet it yields nullopt.
TEST(ClaimRevision, RevisionTestTable) {
    struct Case {
        const char* name;
        const char* earlier;
        const char* later;
        // nullopt means that similarity() rejects the pair. Otherwise the value is the exact score
        // it must return.
        std::optional<double> similarity;
    };
    // In "below 0.8", both wordings have nine tokens and two of them are swapped, so the score is
    // 1 - 2/9 ≈ 0.778, just under the threshold. In "no tokens", two empty texts still give
    // nullopt, although tokenSimilarity({}, {}) is 1.0 below.
    const std::vector<Case> cases{
        {"one inserted word", "Dropout reduces overfitting in deep networks",
         "Dropout reduces overfitting in deep neural networks", 1.0 - 1.0 / 7.0},
        {"a changed number", "Dropout reduces the error by 12 percent in deep networks",
         "Dropout reduces the error by 15 percent in deep networks", std::nullopt},
        {"an added negation", "The proposed method does improve accuracy on this large public benchmark",
         "The proposed method does not improve accuracy on this large public benchmark", std::nullopt},
        {"does not becomes doesn't",
         "The proposed method does not improve accuracy on this large public benchmark dataset today",
         "The proposed method doesn't improve accuracy on this large public benchmark dataset today",
         1.0 - 2.0 / 14.0},  // "does not" against "doesn" "t"; one negation either way
        {"a hedge turned into certainty", "Dropout may reduce overfitting in deep neural networks",
         "Dropout demonstrates reduce overfitting in deep neural networks", std::nullopt},
        {"exactly 0.8 qualifies", "dropout reduces overfitting in networks", "dropout reduces overfitting in models",
         0.8},
        {"below 0.8 does not", "dropout reduces overfitting in large deep neural networks today",
         "dropout reduces overfitting in small deep neural models today", std::nullopt},
        {"no tokens", "", "", std::nullopt},
        {"punctuation only", "!!!", "Dropout works", std::nullopt},
    };
    // SCOPED_TRACE tags every failure with the case name, so a failing row can be found without
    // counting entries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = ClaimRevision::similarity(c.earlier, c.later);
        // The presence check runs first and the values are compared only when both sides hold one.
        // Otherwise a missing value would be dereferenced.
        EXPECT_EQ(s.has_value(), c.similarity.has_value());
        if (s && c.similarity) {
            // EXPECT_DOUBLE_EQ allows a few units of rounding, because a value such as 1 - 1/7 has
            // no exact binary form.
            EXPECT_DOUBLE_EQ(*s, *c.similarity);
        }
    }
    // Five tokens against five with one swapped gives 1 - 1/5 = 0.8. Exact equality with
    // minimumSimilarity shows that a pair scoring exactly the threshold qualifies.
    EXPECT_EQ(
        ClaimRevision::similarity("dropout reduces overfitting in networks", "dropout reduces overfitting in models"),
        ClaimRevision::minimumSimilarity);
}

TEST(ClaimRevision, TokenSimilarityNegationsAndMarkers) {
    using V = std::vector<std::string>;
    // Two empty sequences count as identical. An empty sequence against any non-empty one scores
    // zero, so the ratio never divides by zero.
    EXPECT_EQ(ClaimRevision::tokenSimilarity({}, {}), 1.0);
    EXPECT_EQ(ClaimRevision::tokenSimilarity({}, V{"a"}), 0.0);
    // Turning a b c d into a x c takes one substitution and one deletion. That is 2 edits over the
    // longer length 4, so the score is 0.5.
    EXPECT_DOUBLE_EQ(ClaimRevision::tokenSimilarity(V{"a", "b", "c", "d"}, V{"a", "x", "c"}), 0.5);

    // Contractions count as negations through their apostrophe forms, including the typographic
    // one. Each CJK phrase counts once, although it has no whitespace-separated word.
    const std::vector<std::pair<const char*, std::int64_t>> negations{
        {"It does not work and never did", 2},
        {"It doesn't work, it won\xE2\x80\x99t", 2},
        {"Neither nor cannot fail", 4},
        {"\xE5\x8A\xB9\xE6\x9E\x9C\xE3\x81\x8C\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xA3\xE3\x81\x9F", 1},  // 効果がなかった
        {"\xE6\xB2\xA1\xE6\x9C\x89\xE6\x95\x88\xE6\x9E\x9C", 1},                                      // 没有效果
        {"It works", 0},
    };
    for (const auto& [text, count] : negations) {
        SCOPED_TRACE(text);
        // negationCount receives both the word list and the raw text. The words serve Latin
        // negations and the raw text serves script runs whose words are character pairs.
        EXPECT_EQ(ClaimRevision::negationCount(Tokenizer::words(text), text), count);
    }
    EXPECT_EQ(ClaimRevision::markers("Results may suggest a promising effect"),
              (std::set<std::string>{"may", "suggest", "promising"}));
    EXPECT_TRUE(ClaimRevision::markers("It is known to always work").count("always"));
    EXPECT_TRUE(ClaimRevision::markers("\xE5\x8F\xAF\xE8\x83\xBD\xE6\x80\xA7\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8B")
                    .count("\xE5\x8F\xAF\xE8\x83\xBD\xE6\x80\xA7"));  // 可能性がある
    // "Mayfly" starts with "may" but yields no marker, because Latin phrases match whole tokens
    // only.
    EXPECT_TRUE(ClaimRevision::markers("Mayfly larvae").empty());     // whole tokens only
    // Numbers come back sorted ascending. "1,000" is read as 1000, and the percent sign is not
    // part of the value.
    EXPECT_EQ(ClaimRevision::numbers("From 15% down to 2.5 and 1,000"), (std::vector<double>{2.5, 15, 1000}));
}

// The marker set is looked up by each phrase's first word; it must find
// exactly what testing every phrase against the text finds: a phrase alone,
// inside a sentence, at its ends, glued to other words, and with its first
// word present but the rest missing.
TEST(ClaimRevision, MarkersAreThoseOfEveryPhraseTested) {
    std::vector<std::string> phrases;
    // The phrase list is the union of the hedge table's phrases and the assertive terms, which is
    // the same vocabulary that markers() searches.
    for (const auto& row : Hedges::table()) phrases.emplace_back(row.phrase);
    for (auto term : Hedges::assertiveTerms()) phrases.emplace_back(term);
    auto expected = [&](const std::string& text) {
        // The folded tokens are joined with a space on each side. A Latin phrase then matches only
        // as whole tokens, via " phrase ".
        std::string padded = " ";
        for (const auto& t : Tokenizer::words(text)) padded += t + " ";
        // CJK phrases are searched as substrings of the folded text instead. The tokenizer cuts
        // CJK runs into overlapping pairs, which would never contain a longer phrase as one token.
        const std::string normalized = Tokenizer::fold(text);
        std::set<std::string> found;
        for (const auto& phrase : phrases) {
            const bool present = QuorlatSupport::containsCJK(phrase)
                                     ? normalized.find(phrase) != std::string::npos
                                     : padded.find(" " + phrase + " ") != std::string::npos;
            if (present) found.insert(phrase);
        }
        return found;
    };
    std::vector<std::string> texts{"", "Results may suggest a promising effect", "Mayfly larvae",
                                   "It may well be, may it not?"};
    for (const auto& phrase : phrases) {
        // This takes the phrase's first word. When the phrase has no space, find returns npos and
        // substr keeps the whole phrase.
        const std::string first = phrase.substr(0, phrase.find(' '));
        texts.push_back(phrase);
        texts.push_back("The results " + phrase + " that dropout helps.");
        // The glued forms must not match a Latin phrase, because the neighbouring letters join it
        // into other tokens. A CJK phrase still matches them as a substring.
        texts.push_back("x" + phrase + "y and " + phrase + "s");
        // Only the first word appears here. This catches a first-word lookup that would report a
        // phrase whose remaining words are absent.
        texts.push_back("Only " + first + " stands here, " + first + " again.");
    }
    std::size_t nonEmpty = 0;
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const auto found = ClaimRevision::markers(text);
        EXPECT_EQ(found, expected(text));
        nonEmpty += !found.empty();
    }
    // Each phrase alone and in a sentence should produce a marker. Requiring more non-empty
    // results than phrases keeps the test from passing with markers() always empty.
    EXPECT_GT(nonEmpty, phrases.size());
}

// Checks for the carry-over table.
Trail::Check check(std::string id, std::string text, std::vector<std::string> keys, Status status = Status::pending,
                   std::string note = "") {
    // The claim hash is built from the text and keys just as a run builds it, so the exact pairing
    // compares like with like.
    Trail::Check c = TrailTesting::minimalCheck(std::move(id), Trail::inputHash(text, keys));
    c.claimText = std::move(text);
    // The first key becomes citeKey. The citeKeys list is set only for two or more keys, matching
    // the single-key shape used in the unchanged-claim test.
    c.citeKey = keys.empty() ? "" : keys.front();
    if (keys.size() >= 2) c.citeKeys = keys;
    c.userDecision.status = status;
    c.userDecision.note = std::move(note);
    // Only decided checks get a date. A pending, note-free check keeps the default decision, which
    // the table compares against UserDecision::pending().
    if (status != Status::pending) c.userDecision.date = "2024-05-01T09:30:00Z";
    return c;
}

Trail trailOf(std::vector<Trail::Check> checks) {
    Trail t = TrailTesting::minimalTrail();
    t.checks = std::move(checks);
    return t;
}

// A fresh trail as a run builds it: ids by position, pending decisions.
Trail fresh(std::vector<std::pair<std::string, std::vector<std::string>>> claims) {
    std::vector<Trail::Check> checks;
    // Ids are given by position, starting at 1, before carryingOver renumbers or replaces them.
    for (std::size_t i = 0; i < claims.size(); ++i)
        checks.push_back(check(Trail::checkID(static_cast<std::int64_t>(i) + 1), claims[i].first, claims[i].second));
    return trailOf(std::move(checks));
}

std::vector<std::string> ids(const std::vector<Trail::Check>& checks) {
    std::vector<std::string> out;
    for (const auto& c : checks) out.push_back(c.id);
    return out;
}

// reworded adds one token to base's six words, so their similarity is 1 - 1/7 ≈ 0.857, above the
// 0.8 threshold.
const std::string base = "Dropout reduces overfitting in deep networks";
const std::string reworded = "Dropout reduces overfitting in deep neural networks";

TEST(CarryOver, WithoutPreviousTrailNothingChanges) {
    Trail t = fresh({{base, {"k1"}}});
    // The id is set to one no run would assign. This shows that a null previous trail leaves even
    // ids untouched.
    t.checks[0].id = "c042";
    EXPECT_EQ(t.carryingOver(nullptr), t);
}

TEST(CarryOver, UnchangedClaimsKeepIdAndDecisionByteForByte) {
    Trail::Check p = TrailTesting::fullCheck();
    p.id = "c017";
    p.claimText = base;
    // citeKeys is cleared and citeKey set so that the full check has the same single-key shape as
    // fresh() builds.
    p.citeKeys.reset();
    p.citeKey = "k1";
    p.claimHash = Trail::inputHash(base, {"k1"});
    Trail previous = trailOf({p});
    // The new text differs from base only in case and punctuation, so it counts as unchanged and
    // not as a revision.
    Trail t = fresh({{"DROPOUT reduces overfitting, in deep networks.", {"k1"}}});  // same tokens
    Trail out = t.carryingOver(&previous);
    ASSERT_EQ(out.checks.size(), 1u);
    EXPECT_EQ(out.checks[0].id, "c017");
    // The decisions are compared as JSON text. This proves that nothing, such as a carriedOver
    // record, was added to the decision.
    EXPECT_EQ(QuorlatSupport::dumpJson(toJSON(out.checks[0].userDecision)),
              QuorlatSupport::dumpJson(toJSON(p.userDecision)));
    // The check keeps the new wording even though its id and decision come from the previous
    // trail.
    EXPECT_EQ(out.checks[0].claimText, "DROPOUT reduces overfitting, in deep networks.");
    EXPECT_TRUE(out.retiredChecks.empty());
}

TEST(CarryOver, PairingTable) {
    struct Case {
        const char* name;
        std::vector<Trail::Check> previous;
        std::vector<std::pair<std::string, std::vector<std::string>>> claims;
        std::vector<std::string> ids;
        std::function<void(const Trail&)> expect;
    };
    const std::vector<Case> cases{
        {"identical claims pair first with first; a third copy pairs by revision",
         {check("c001", base, {"k1"}, Status::accepted, "one"), check("c002", base, {"k1"}, Status::rejected, "two"),
          check("c003", reworded, {"k1"}, Status::accepted, "three")},
         {{base, {"k1"}}, {base, {"k1"}}, {base, {"k1"}}},
         {"c001", "c002", "c003"},
         [](const Trail& t) {
             EXPECT_EQ(t.checks[0].userDecision.note, "one");
             EXPECT_EQ(t.checks[1].userDecision.note, "two");
             // The first two copies pair exactly, in order, so neither records a carried-over
             // text. The third has no exact partner left and pairs with c003 by revision.
             EXPECT_FALSE(t.checks[1].userDecision.carriedOver);
             ASSERT_TRUE(t.checks[2].userDecision.carriedOver);
             EXPECT_EQ(t.checks[2].userDecision.carriedOver->fromText, reworded);
         }},
        {"a reworded claim carries an accepted decision with the earlier text",
         {check("c004", base, {"k1"}, Status::accepted, "fine")},
         {{reworded, {"k1"}}},
         {"c004"},
         [](const Trail& t) {
             const auto& d = t.checks[0].userDecision;
             EXPECT_EQ(d.status, Status::accepted);
             EXPECT_EQ(d.note, "fine");
             EXPECT_EQ(d.date, "2024-05-01T09:30:00Z");
             ASSERT_TRUE(d.carriedOver);
             EXPECT_EQ(d.carriedOver->fromClaimHash, Trail::inputHash(base, {"k1"}));
             EXPECT_EQ(d.carriedOver->fromText, base);
             // The recorded similarity is the base-to-reworded score: one inserted token over
             // seven.
             EXPECT_DOUBLE_EQ(d.carriedOver->similarity, 1.0 - 1.0 / 7.0);
         }},
        {"a changed number is a new claim",
         {check("c001", "Dropout cuts the error by 12 percent in deep networks", {"k1"}, Status::accepted)},
         {{"Dropout cuts the error by 15 percent in deep networks", {"k1"}}},
         {"c002"},
         [](const Trail& t) {
             EXPECT_EQ(t.checks[0].userDecision, Trail::UserDecision::pending());
             // The number change makes the claim new, so c001 is not paired. Because c001 held an
             // accepted decision, it moves to retiredChecks and its id is not reused. The new
             // claim gets c002.
             ASSERT_EQ(t.retiredChecks.size(), 1u);  // the decision is kept aside
             EXPECT_EQ(t.retiredChecks[0].id, "c001");
         }},
        {"an added negation is a new claim",
         {check("c001", "The proposed method does improve accuracy on this large benchmark", {"k1"}, Status::rejected)},
         {{"The proposed method does not improve accuracy on this large benchmark", {"k1"}}},
         {"c002"},
         nullptr},
        {"a hedge replaced by certainty is a new claim",
         {check("c001", "Dropout may reduce overfitting in deep neural networks", {"k1"}, Status::accepted)},
         {{"Dropout demonstrates reduce overfitting in deep neural networks", {"k1"}}},
         {"c002"},
         nullptr},
        {"different cite keys never pair by revision",
         {check("c001", base, {"k1"}, Status::accepted)},
         {{base, {"k1", "k2"}}},
         {"c002"},
         nullptr},
        {"a claim without tokens pairs by hash only",
         {check("c001", "!!!", {"k1"}, Status::accepted), check("c002", "?!", {"k2"}, Status::accepted)},
         {{"...", {"k1"}}, {"Dropout", {"k2"}}},
         {"c001", "c003"},
         [](const Trail& t) {
             // The token-less "..." pairs with the token-less "!!!" under the same key and keeps
             // the accepted status. "Dropout" cannot be a revision of "?!", whose text has no
             // tokens, so it becomes c003.
             EXPECT_EQ(t.checks[0].userDecision.status, Status::accepted);
             EXPECT_EQ(t.checks[1].userDecision, Trail::UserDecision::pending());
         }},
        {"equal similarity: the lower new index wins",
         {check("c001", base, {"k1"}, Status::accepted)},
         {{"Dropout reduces overfitting in deep neural networks", {"k1"}},
          {"Dropout reduces overfitting in very deep networks", {"k1"}}},
         {"c001", "c002"},
         [](const Trail& t) {
             // Both new claims insert one word into base and tie at 1 - 1/7. The tie goes to the
             // earlier claim, and the later one becomes pending.
             EXPECT_EQ(t.checks[0].userDecision.status, Status::accepted);
             EXPECT_EQ(t.checks[1].userDecision, Trail::UserDecision::pending());
         }},
        {"a pending previous decision gives the shared pending one",
         {check("c001", base, {"k1"})},
         {{reworded, {"k1"}}},
         {"c001"},
         [](const Trail& t) { EXPECT_EQ(t.checks[0].userDecision, Trail::UserDecision::pending()); }},
        {"a pending decision's note is carried on revision",
         {check("c001", base, {"k1"}, Status::pending, "look at table 2")},
         {{reworded, {"k1"}}},
         {"c001"},
         [](const Trail& t) {
             const auto& d = t.checks[0].userDecision;
             EXPECT_EQ(d.status, Status::pending);
             EXPECT_EQ(d.note, "look at table 2");
             ASSERT_TRUE(d.carriedOver);
             // Unlike the bare pending case above, a pending decision with a note counts as user
             // work. It is carried together with its carriedOver record.
             EXPECT_EQ(d.carriedOver->fromText, base);
         }},
        {"new claims are numbered above the highest previous number",
         {check("c001", "alpha claim one here", {"a"}), check("c002", "beta claim two here", {"b"}),
          check("c003", "gamma claim three here", {"c"}), check("c004", "delta claim four here", {"d"}),
          check("c005", "epsilon claim five here", {"e"})},
         {{"alpha claim one here", {"a"}}, {"zeta brand new claim", {"z"}}, {"eta another new claim", {"y"}}},
         {"c001", "c006", "c007"},
         [](const Trail& t) { EXPECT_TRUE(t.retiredChecks.empty()); }},
        {"ids that are no numbers are ignored",
         {check("x", "alpha claim one here", {"a"}), check("cx1", "beta claim two here", {"b"}),
          check("", "gamma claim three here", {"c"}), check("c+4", "delta claim four here", {"d"})},
         {{"zeta brand new claim", {"z"}}},
         {"c001"},
         nullptr},
        {"ids beyond any sane number neither crash nor overflow numbering",
         {check("c9223372036854775807", "alpha claim one here", {"a"}, Status::accepted),
          check("c99999999999999999999999", "beta claim two here", {"b"}, Status::accepted),
          check("c007", "gamma claim three here", {"c"})},
         {{"zeta brand new claim", {"z"}}, {"eta another new claim", {"y"}}},
         {"c008", "c009"},
         [](const Trail& t) { EXPECT_EQ(t.retiredChecks.size(), 2u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trail previous = trailOf(c.previous);
        Trail out = fresh(c.claims).carryingOver(&previous);
        // Every case starts from a fresh trail numbered by position. The expected ids therefore
        // show how carryingOver renumbers it.
        EXPECT_EQ(ids(out.checks), c.ids);
        if (c.expect) c.expect(out);
    }
}

TEST(CarryOver, DecisionCarriedTwiceKeepsTheFirstTextAndTheLowerSimilarity) {
    Trail::Check p = check("c001", reworded, {"k1"}, Status::accepted);
    p.userDecision.carriedOver = Trail::CarriedOver{"sha256:first", "the first wording", 0.81};
    Trail previous = trailOf({p});
    Trail out = fresh({{base, {"k1"}}}).carryingOver(&previous);
    const auto& carried = out.checks[0].userDecision.carriedOver;
    // The previous decision was itself carried over at 0.81. The new pairing scores about 0.857,
    // so the older text and hash stay, along with the lower of the two scores.
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->fromClaimHash, "sha256:first");
    EXPECT_EQ(carried->fromText, "the first wording");
    EXPECT_DOUBLE_EQ(carried->similarity, 0.81);
}

TEST(CarryOver, RetiredChecksComeBackWhenTheirClaimReturns) {
    Trail first = trailOf(
        {check("c001", base, {"k1"}, Status::accepted, "checked"), check("c002", "beta claim two here", {"b"})});
    // The claim disappears: its decision is kept aside, its id reserved.
    Trail second = fresh({{"beta claim two here", {"b"}}, {"zeta brand new claim", {"z"}}}).carryingOver(&first);
    // Beta pairs exactly as c002. The new claim gets c003, because the retired c001 still reserves
    // its number.
    EXPECT_EQ(ids(second.checks), (std::vector<std::string>{"c002", "c003"}));
    ASSERT_EQ(second.retiredChecks.size(), 1u);
    EXPECT_EQ(second.retiredChecks[0], first.checks[0]);
    // It survives the file and a run in which it is still missing.
    Trail reread = Trail::decode(second.encoded());
    Trail third = fresh({{"beta claim two here", {"b"}}}).carryingOver(&reread);
    // A run in which the claim is still missing passes the retired check on unchanged.
    EXPECT_EQ(third.retiredChecks, second.retiredChecks);
    // Then the claim returns, reworded: id and decision come back.
    Trail fourth = fresh({{"beta claim two here", {"b"}}, {reworded, {"k1"}}}).carryingOver(&third);
    // The reworded claim pairs by revision with the retired c001. It takes back that id and
    // decision, and the retired list empties.
    EXPECT_EQ(ids(fourth.checks), (std::vector<std::string>{"c002", "c001"}));
    EXPECT_EQ(fourth.checks[1].userDecision.status, Status::accepted);
    EXPECT_EQ(fourth.checks[1].userDecision.note, "checked");
    EXPECT_TRUE(fourth.retiredChecks.empty());
}

TEST(CarryOver, UnknownKeysGoWithTheirCheckAndDecision) {
    using QuorlatSupport::Json;
    Trail::Check same = check("c001", base, {"k1"});
    // The decision stays pending and carries only a member the code does not know. That member
    // alone marks it as user work.
    same.userDecision.unknownKeys["Note"] = QuorlatSupport::jsonText("Verified on p.3");  // pending otherwise
    same.unknownKeys["mine"] = QuorlatSupport::jsonText(Json{1, 2});
    Trail::Check revised = check("c002", "beta claim two is here today", {"b"});
    revised.userDecision.unknownKeys["Note"] = QuorlatSupport::jsonText("see p.4");
    revised.unknownKeys["mine"] = QuorlatSupport::jsonText("x");
    Trail::Check gone = check("c003", "gamma claim that goes away", {"g"});
    gone.unknownKeys["mine"] = QuorlatSupport::jsonText("only this");
    Trail previous = trailOf({same, revised, gone});
    previous.unknownKeys["reviewer"] = QuorlatSupport::jsonText("A");

    // The second claim adds one word to six, scoring 1 - 1/7. It therefore pairs with c002 by
    // revision.
    Trail out = fresh({{base, {"k1"}}, {"beta claim two is here today again", {"b"}}}).carryingOver(&previous);
    ASSERT_EQ(out.checks.size(), 2u);
    EXPECT_EQ(out.checks[0].userDecision, same.userDecision);
    EXPECT_EQ(out.checks[0].unknownKeys, same.unknownKeys);
    // A pending decision with members of its own is carried as user work.
    EXPECT_EQ(out.checks[1].id, "c002");
    EXPECT_EQ(out.checks[1].userDecision.unknownKeys, revised.userDecision.unknownKeys);
    EXPECT_TRUE(out.checks[1].userDecision.carriedOver);
    EXPECT_EQ(out.checks[1].unknownKeys, revised.unknownKeys);
    // A check that no longer pairs keeps its members among the retired ones.
    ASSERT_EQ(out.retiredChecks.size(), 1u);
    // The pending check is retired whole because of its check-level unknown member. A bare pending
    // check is simply dropped, as in the numbering case.
    EXPECT_EQ(out.retiredChecks[0], gone);
    // Trail-level unknown members are taken from the previous trail.
    EXPECT_EQ(out.unknownKeys, previous.unknownKeys);
}

TEST(CarryOver, JudgedInIsTakenOverOnlyForTheSameInputAndAnswer) {
    ModelAnswer answer;
    answer.verdict = "supported";
    // The claim hash is the same in every case, so pairing always succeeds. Only the input hash,
    // answer and judgedIn vary.
    auto judged = [&](std::string id, std::optional<std::string> input, std::optional<std::string> run) {
        Trail::Check c = check(std::move(id), base, {"k1"});
        c.inputHash = std::move(input);
        c.modelAnswer = answer;
        c.judgedIn = std::move(run);
        return c;
    };
    // The previous judgedIn replaces the new one only when both input hashes are present and
    // equal, the answer matches and the previous check was judged. In every other case the new
    // run's value stays.
    const std::vector<std::tuple<const char*, Trail::Check, Trail::Check, std::optional<std::string>>> cases{
        {"same input and answer", judged("c001", "sha256:in", "run-1"), judged("c001", "sha256:in", "run-2"), "run-1"},
        {"other input", judged("c001", "sha256:in", "run-1"), judged("c001", "sha256:other", "run-2"), "run-2"},
        {"no input hash", judged("c001", std::nullopt, "run-1"), judged("c001", std::nullopt, "run-2"), "run-2"},
        {"previous not judged", judged("c001", "sha256:in", std::nullopt), judged("c001", "sha256:in", "run-2"),
         "run-2"},
    };
    for (const auto& [name, previousCheck, newCheck, expected] : cases) {
        SCOPED_TRACE(name);
        Trail previous = trailOf({previousCheck});
        EXPECT_EQ(trailOf({newCheck}).carryingOver(&previous).checks[0].judgedIn, expected);
    }
}

TEST(CarryOver, ManuscriptIdAndHealthSection) {
    Trail previous = trailOf({});
    previous.manuscript.id = "M-1";
    previous.health = TrailTesting::fullHealth();
    // The previous item's existence result and run replace those of the new item at the same
    // position.
    previous.health->items[1] = Trail::Health::Item{.key = "hinton2012", .existence = "found", .checkedIn = "run-1"};
    Trail t = trailOf({});
    EXPECT_EQ(t.carryingOver(&previous).manuscript.id, "M-1");
    // A trail without a health section does not gain one from the previous trail.
    EXPECT_FALSE(t.carryingOver(&previous).health);  // absent stays absent
    t.manuscript.id = "M-2";
    t.health = TrailTesting::fullHealth();
    Trail out = t.carryingOver(&previous);
    EXPECT_EQ(out.manuscript.id, "M-2");
    EXPECT_EQ(out.health->items[1].existence, "found");
    EXPECT_EQ(out.health->items[1].checkedIn, "run-1");
}

TEST(CarryOver, OneRunPairsOnceAcrossItsSaves) {
    Trail previous = trailOf({check("c001", base, {"k1"}, Status::accepted), check("c002", "beta claim two", {"b"})});
    TrailCarryOver carryOver(previous);
    Trail rules = fresh({{reworded, {"k1"}}, {"gamma claim three", {"c"}}});
    Trail final = rules;
    // Changing only the verdict leaves the claims and keys as they were, so the cached pairing can
    // serve this second save.
    final.checks[0].verdict = Verdict::supported;  // a later save: verdicts change, claims do not
    const Trail a = carryOver.apply(rules);
    const Trail b = carryOver.apply(final);
    // Two apply calls computed one pairing, and each result still equals a direct carryingOver.
    EXPECT_EQ(carryOver.pairingsComputed(), 1u);
    EXPECT_EQ(a, rules.carryingOver(&previous));
    EXPECT_EQ(b, final.carryingOver(&previous));
    EXPECT_EQ(b.checks[0].verdict, Verdict::supported);
    Trail changed = rules;
    // Replacing the gamma claim with beta changes the claims, so apply must pair again and the
    // count rises to 2.
    changed.checks[1] = check("c002", "beta claim two", {"b"});
    EXPECT_EQ(carryOver.apply(changed), changed.carryingOver(&previous));
    EXPECT_EQ(carryOver.pairingsComputed(), 2u);
}

TEST(CarryOver, PairingAheadIsReusedOnlyForTheSameClaimsAndKeys) {
    Trail previous =
        trailOf({check("c001", base, {"k1"}, Status::accepted), check("c002", "beta claim two", {"a", "b"}),
                 check("c003", "gamma claim three", {"c"}, Status::rejected)});
    // The checks as a run knows them before judging: the first key as the
    // cite key. The checks saved later may name the evidence's key instead.
    const Trail ahead = fresh({{reworded, {"k1"}}, {"beta claim two", {"a", "b"}}, {"gamma claim three", {"c"}}});
    Trail evidenceKey = ahead;
    // The saved cite key switches to the second of the claim's keys. The key list stays the same,
    // so the pairing from ahead is still reused.
    evidenceKey.checks[1].citeKey = "b";
    evidenceKey.checks[1].verdict = Verdict::supported;
    Trail otherText = ahead;
    otherText.checks[0] = check("c001", base, {"k1"});
    Trail otherKey = ahead;
    otherKey.checks[2] = check("c003", "gamma claim three", {"d"});
    Trail fewer = ahead;
    fewer.checks.pop_back();
    const std::vector<std::tuple<const char*, Trail, std::size_t>> cases{
        {"same claims", ahead, 1},
        {"evidence of the second key, another verdict", evidenceKey, 1},
        {"a claim worded otherwise", otherText, 2},
        {"a claim citing another work", otherKey, 2},
        {"a claim fewer", fewer, 2},
    };
    for (const auto& [name, saved, pairings] : cases) {
        SCOPED_TRACE(name);
        TrailCarryOver carryOver(previous);
        // pairAhead counts as one pairing. A saved trail whose claims or keys differ causes a
        // second one, hence 2 in the last three cases.
        carryOver.pairAhead(ahead.checks);
        EXPECT_EQ(carryOver.apply(saved), saved.carryingOver(&previous));
        EXPECT_EQ(carryOver.pairingsComputed(), pairings);
    }
    TrailCarryOver none(std::nullopt);
    none.pairAhead(ahead.checks);
    // Without a previous trail, apply returns the trail as given and never pairs.
    EXPECT_EQ(none.apply(ahead), ahead);
    EXPECT_EQ(none.pairingsComputed(), 0u);
}

TEST(ClaimRevision, MatchIsOneToOne) {
    std::vector<Trail::Check> previous{check("c001", base, {"k1"}), check("c002", reworded, {"k1"})};
    // Empty ids show that match() pairs by claim content and keys, not by id.
    std::vector<Trail::Check> now{check("", reworded, {"k1"}), check("", reworded, {"k1"}),
                                  check("", reworded, {"k1"})};
    auto pairing = ClaimRevision::match(now, previous);
    // The first copy pairs exactly with c002, which has the same wording. The other two get no
    // exact partner, since each previous check pairs once.
    EXPECT_EQ(pairing.exact, (std::vector<std::optional<std::size_t>>{1, std::nullopt, std::nullopt}));
    ASSERT_EQ(pairing.revisions.size(), 1u);
    // revisions maps new index 1 to previous index 0, which is base by revision. The third copy
    // stays unpaired because both previous checks are used.
    EXPECT_EQ(pairing.revisions.at(1).first, 0u);
}

}  // namespace
