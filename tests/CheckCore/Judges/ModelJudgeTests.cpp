// Judging a claim through a text model: replies read out of prose, verdict
// words taken exactly, passage numbers checked, the rule checks laid over
// the model's verdict, the hedge question, reuse of an earlier answer, and
// the rule judge answering whenever the model gives no usable answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stop_token>

#include "CheckCore/CheckCoreJSON.h"
#include "CheckCore/Judges/FirstJSONObject.h"
#include "CheckCore/Judges/ModelJudge.h"
#include "JudgeFixtures.h"
#include "QuorlatSupport/Cancellation.h"

using namespace CheckCore;
using namespace CheckCoreTest;
using Scope = ModelJudge::NumbersScope;

namespace {

const std::string plainClaim = "Exercise was linked to better sleep in older adults.";
// The three candidates every verdict case is judged against, in this order. The evidence indexes
// in the cases below point into this vector.
const std::vector<Candidate> passages{
    candidate("Older adults who exercised slept better in our cohort.", 3, 5),
    candidate("Sleep quality was measured with a questionnaire.", 3, 6),
    candidate("The cohort included 412 adults over 65.", 1, 0),
};

// Each test case builds its own Rig, so the model's recorded calls start empty. The judge shares
// the model pointer, so a test can queue replies before judging and read `calls` afterwards.
struct Rig {
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>("M");
    ModelJudge judge = ModelJudge::standard(model);
    // The hedge question is off by default, so only the verdict question is sent. The tests that
    // cover the hedge question turn it back on.
    Rig() { judge.asksHedges = false; }
};

// Builds the answer a judgment is expected to record, keeping the raw verdict word and passage
// number. The hedge answer is left unset.
ModelAnswer answerOf(std::string verdict, std::int64_t passage, std::optional<std::string> reason = std::nullopt) {
    ModelAnswer a;
    a.verdict = std::move(verdict);
    a.passage = passage;
    a.reason = std::move(reason);
    return a;
}

// Overwrites the engine label, so that two judgments differing only in that label compare equal as
// JSON.
Judgment withEngine(Judgment j, std::string engine) {
    j.engine = std::move(engine);
    return j;
}

}  // namespace

TEST(ModelJudge, RepliesAreReadFromTheirFirstObject) {
    struct Case {
        const char* what;
        std::string reply;
        Verdict verdict;
        std::vector<Issue> issues;
        // Reply passage numbers start at 1, and this index starts at 0. So "passage":2 is expected
        // to pick passages[1].
        std::size_t evidence;  // index into the shown passages
        ModelAnswer answer;
    };
    // Verdict words are matched exactly. "supported" gives supported at 0.7, "partial" gives
    // needsReview at 0.4, and anything else ("Supported", "yes", "") gives notFound with
    // modelNoSupport at 0.7. The raw word is still kept in the answer. A passage of 4, 0 or -2
    // keeps its raw number in the answer, but the evidence falls back to passages[0]. A value that
    // does not fit a 64-bit integer, a string, or a fraction is recorded as 0.
    const Case cases[] = {
        {"an object in prose",
         R"(Here it is: {"verdict":"supported","passage":2,"reason":"Says so."} Hope this helps.)",
         Verdict::supported,
         {Issue::modelSupports},
         1,
         answerOf("supported", 2, "Says so.")},
        {"two objects: the first counts",
         R"({"verdict":"partial","passage":1} {"verdict":"supported","passage":2})",
         Verdict::needsReview,
         {Issue::modelPartial},
         0,
         answerOf("partial", 1, std::nullopt)},
        {"braces and quotes inside strings",
         R"({"reason":"a } brace, a \" quote and a { brace","passage":3,"verdict":"not_supported"})",
         Verdict::notFound,
         {Issue::modelNoSupport},
         2,
         answerOf("not_supported", 3, "a } brace, a \" quote and a { brace")},
        {"a verdict word in another letter case",
         R"({"verdict":"Supported","passage":1})",
         Verdict::notFound,
         {Issue::modelNoSupport},
         0,
         answerOf("Supported", 1, std::nullopt)},
        {"an unknown verdict word",
         R"({"verdict":"yes","passage":2})",
         Verdict::notFound,
         {Issue::modelNoSupport},
         1,
         answerOf("yes", 2, std::nullopt)},
        {"an empty verdict",
         R"({"verdict":"","passage":2})",
         Verdict::notFound,
         {Issue::modelNoSupport},
         1,
         answerOf("", 2, std::nullopt)},
        {"a passage beyond those shown",
         R"({"verdict":"supported","passage":4})",
         Verdict::supported,
         {Issue::modelSupports},
         0,
         answerOf("supported", 4, std::nullopt)},
        {"passage 0",
         R"({"verdict":"supported","passage":0})",
         Verdict::supported,
         {Issue::modelSupports},
         0,
         answerOf("supported", 0, std::nullopt)},
        {"a negative passage",
         R"({"verdict":"supported","passage":-2})",
         Verdict::supported,
         {Issue::modelSupports},
         0,
         answerOf("supported", -2, std::nullopt)},
        {"a passage beyond 64 bits",
         R"({"verdict":"supported","passage":99999999999999999999})",
         Verdict::supported,
         {Issue::modelSupports},
         0,
         answerOf("supported", 0, std::nullopt)},
        {"the largest unsigned passage",
         R"({"verdict":"supported","passage":18446744073709551615})",
         Verdict::supported,
         {Issue::modelSupports},
         0,
         answerOf("supported", 0, std::nullopt)},
        {"a passage as text, a reason as number",
         R"({"verdict":"supported","passage":"2","reason":7})",
         Verdict::supported,
         {Issue::modelSupports},
         0,
         answerOf("supported", 0, std::nullopt)},
        {"a passage as fraction",
         R"({"verdict":"partial","passage":2.0})",
         Verdict::needsReview,
         {Issue::modelPartial},
         0,
         answerOf("partial", 0, std::nullopt)},
        {"an object inside an array",
         R"([{"verdict":"supported","passage":3}])",
         Verdict::supported,
         {Issue::modelSupports},
         2,
         answerOf("supported", 3, std::nullopt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Rig per case, so the call count below counts only this case's question.
        Rig s;
        s.model->reply(c.reply);
        const Judgment j = s.judge.judge(claim(plainClaim), passages, {}, {});
        EXPECT_EQ(j.verdict, c.verdict);
        EXPECT_EQ(j.issues, c.issues);
        ASSERT_TRUE(j.evidence.has_value());
        EXPECT_EQ(*j.evidence, passages[c.evidence]);
        // The expected values are compared exactly. needsReview judgments carry 0.4 and every
        // other verdict here carries 0.7.
        EXPECT_EQ(j.confidence, c.verdict == Verdict::needsReview ? 0.4 : 0.7);
        EXPECT_EQ(j.engine, s.judge.engine());
        EXPECT_EQ(j.method, s.judge.method());
        EXPECT_EQ(j.modelAnswer, c.answer);
        // The input hash is the prompt hash over the claim and the shown passages. It is set for
        // live answers and for reused ones (see the earlier-answer test).
        EXPECT_EQ(j.inputHash, s.judge.promptHash(claim(plainClaim), passages));
        EXPECT_FALSE(j.reused);
        // The plain claim has no number, no strong wording and no dropped hedge, so no signal is
        // recorded.
        EXPECT_FALSE(j.signals.has_value());
        // One verdict question, as built, with its schema and 400 tokens.
        ASSERT_EQ(s.model->calls.size(), 1u);
        // The expected question is rebuilt from the same claim and passages. The model must have
        // received exactly this system text, user text and schema.
        const ModelJudge::Question q = s.judge.verdictPrompt(claim(plainClaim), passages);
        EXPECT_EQ(s.model->calls[0].system, q.system);
        EXPECT_EQ(s.model->calls[0].user, q.user);
        EXPECT_EQ(s.model->calls[0].schema, q.schema);
        EXPECT_EQ(s.model->calls[0].maxTokens, 400);
    }
}

TEST(ModelJudge, NoUsableAnswerFallsBackToTheRuleJudgeOverAllCandidates) {
    // The claim's number is held only by the fourth candidate, a neighbour
    // of the first on its page that the model is not shown: the rule judge
    // sees it, so its judgment has no number mismatch.
    const Claim c = claim("Older adults who exercised slept better in 412 cases.");
    std::vector<Candidate> candidates = passages;
    // The extra candidate sits at index 3 and carries "412". Because the model is limited to three
    // passages below, only the rule judge can see it.
    candidates.push_back(candidate("Of 412 adults, most slept better.", 3, 4, {"412"}));

    // Each script leaves no usable answer: prose without an object, an empty reply, a failed call,
    // a thrown non-cancellation value, a bare word, an unclosed object, a missing, array or null
    // verdict, invalid UTF-8, or a number out of range. The last case falls back even though its
    // verdict word is valid.
    const std::function<void(ScriptedModel&)> replies[] = {
        [](ScriptedModel& m) { m.reply("I cannot tell from these passages."); },
        [](ScriptedModel& m) { m.reply(""); },
        [](ScriptedModel& m) { m.fail(); },
        [](ScriptedModel& m) { m.step([]() -> std::string { throw 42; }); },
        [](ScriptedModel& m) { m.reply(R"({"verdict": supported})"); },
        [](ScriptedModel& m) { m.reply(R"({"verdict":"supported")"); },
        [](ScriptedModel& m) { m.reply(R"({"passage":1,"reason":"no verdict"})"); },
        [](ScriptedModel& m) { m.reply(R"({"verdict":["supported"]})"); },
        [](ScriptedModel& m) { m.reply(R"({"verdict":null})"); },
        [](ScriptedModel& m) { m.reply("{\"verdict\":\"supp\xC3\"}"); },  // not UTF-8
        [](ScriptedModel& m) { m.reply(R"({"verdict":"supported","passage":1e400})"); },
    };
    RuleJudge rules = RuleJudge::standard();
    // The expected fallback is the rule judge over all four candidates, with its engine blanked so
    // it can be compared apart from the label.
    const Judgment expected = withEngine(rules.judge(c, candidates, {}), "");
    auto mismatched = [](const Judgment& j) {
        return std::find(j.issues.begin(), j.issues.end(), Issue::numberMismatch) != j.issues.end();
    };
    // These two preconditions make the test meaningful. With four candidates there is no mismatch,
    // but with only the first three there is. So a fallback over the shown passages alone would
    // fail the comparison at 211.
    ASSERT_FALSE(mismatched(expected));
    ASSERT_TRUE(mismatched(rules.judge(c, std::vector<Candidate>(candidates.begin(), candidates.begin() + 3), {})));
    int n = 0;
    for (const auto& script : replies) {
        SCOPED_TRACE(n++);
        Rig s;
        // Only the first three candidates are shown to the model.
        s.judge.passages = 3;
        script(*s.model);
        const Judgment j = s.judge.judge(c, candidates, {}, {});
        // A fallback judgment keeps the model judge's engine name with "(fallback)" appended. That
        // is why the label is blanked before the JSON comparison.
        EXPECT_EQ(j.engine, s.judge.engine() + "(fallback)");
        EXPECT_EQ(toJSON(withEngine(j, "")), toJSON(expected));
        // A single call per script: an unusable reply is not retried and does not lead to a hedge
        // question.
        EXPECT_EQ(s.model->calls.size(), 1u);
    }
}

TEST(ModelJudge, NothingToShowIsNotFoundWithoutAskingAnyone) {
    Rig s;
    // The hedge question is switched on to show that even it is not asked when there is nothing to
    // show.
    s.judge.asksHedges = true;
    const ModelAnswer earlier = answerOf("supported", 1);
    // With 4 the candidate list is empty. With 0 and -1 the full passages are given, but the
    // passage count leaves nothing to show.
    for (std::int64_t shown : {4, 0, -1}) {
        s.judge.passages = shown;
        const std::vector<Candidate> given = shown > 0 ? std::vector<Candidate>{} : passages;
        // An earlier answer, when given, does not override the empty case. Both variants must give
        // the same plain notFound.
        for (const auto& answer : {std::optional<ModelAnswer>{}, std::optional<ModelAnswer>{earlier}}) {
            const Judgment j = s.judge.judge(claim(plainClaim), given, {}, answer, {});
            EXPECT_EQ(j.verdict, Verdict::notFound);
            EXPECT_EQ(j.issues, std::vector<Issue>{Issue::lowOverlap});
            EXPECT_FALSE(j.evidence.has_value());
            // The empty case is notFound with lowOverlap at confidence 0.5, and no model-related
            // field is filled in.
            EXPECT_EQ(j.confidence, 0.5);
            EXPECT_EQ(j.engine, s.judge.engine());
            EXPECT_EQ(j.method, s.judge.method());
            EXPECT_FALSE(j.modelAnswer || j.inputHash || j.signals || j.reused);
        }
    }
    // Across all six judgments the model was never called.
    EXPECT_TRUE(s.model->calls.empty());
}

TEST(ModelJudge, ACancelledRunIsNotTurnedIntoAJudgment) {
    Rig s;
    std::stop_source source;
    // The step requests stop and then throws Cancelled. Unlike the int thrown in the fallback
    // test, this must propagate rather than turn into a rule-judge fallback.
    s.model->step([&]() -> std::string {
        source.request_stop();
        throw QuorlatSupport::Cancelled();
    });
    // The stop token is the fourth argument to judge.
    EXPECT_THROW(s.judge.judge(claim(plainClaim), passages, {}, source.get_token()), QuorlatSupport::Cancelled);

    // Also while the hedge question is out.
    Rig h;
    h.judge.asksHedges = true;
    std::stop_source later;
    h.model->reply(R"({"verdict":"supported","passage":1})").step([&]() -> std::string {
        later.request_stop();
        throw QuorlatSupport::Cancelled();
    });
    EXPECT_THROW(h.judge.judge(claim(plainClaim), passages, {}, later.get_token()), QuorlatSupport::Cancelled);
    // Two calls were made before the throw, so cancellation was raised during the hedge question,
    // not the verdict question.
    EXPECT_EQ(h.model->calls.size(), 2u);
}

TEST(ModelJudge, RuleChecksOverlayTheModelsVerdict) {
    // "412" stands in the third passage only (page 1); "all" is strong
    // wording; the first passage hedges with "may".
    const std::vector<Candidate> shown{
        candidate("Older adults who exercised may sleep better, our data suggest.", 3, 5),
        candidate("Sleep quality was measured with a questionnaire.", 3, 6),
        candidate("The cohort included 412 adults over 65.", 1, 0, {"412"}),
    };
    // `overlays` is passed straight to judgment. `missing`, `wording` and `hedge` are the signals
    // expected to be recorded whether or not they change the verdict.
    struct Case {
        const char* what;
        std::string claim;
        std::function<void(ModelJudge&)> configure;
        std::string reply;
        bool overlays;
        Verdict verdict;
        std::vector<Issue> issues;
        std::vector<std::string> missing, wording;
        bool hedge;
    };
    // The number check comes first. The claim's 17 is in no passage, so a supported verdict
    // becomes needsReview with numberMismatch, and "all" appears only as a signal. With the
    // evidence scope and passage 1 chosen, the 412 in passage 3 does not count; choosing passage 3
    // finds it. With numbers off, the wording signal becomes a strongerWording issue.
    const Case cases[] = {
        {"a number no shown passage holds stops at the number check",
         "All 17 older adults slept better with exercise.",
         [](ModelJudge& j) {
             j.checksWording = true;
             j.checksHedges = false;
         },
         R"({"verdict":"supported","passage":2})",
         true,
         Verdict::needsReview,
         {Issue::modelSupports, Issue::numberMismatch},
         {"17"},
         {"all"},
         false},
        {"a number in any shown passage counts with the shown scope",
         "The 412 older adults slept better with exercise.",
         [](ModelJudge& j) { j.checksHedges = false; },
         R"({"verdict":"supported","passage":1})",
         true,
         Verdict::supported,
         {Issue::modelSupports},
         {},
         {},
         false},
        {"near the evidence only with the evidence scope",
         "The 412 older adults slept better with exercise.",
         [](ModelJudge& j) {
             j.checksHedges = false;
             j.numbersScope = Scope::evidence;
         },
         R"({"verdict":"supported","passage":1})",
         true,
         Verdict::needsReview,
         {Issue::modelSupports, Issue::numberMismatch},
         {"412"},
         {},
         false},
        {"the evidence scope starts at the chosen passage",
         "The 412 older adults slept better with exercise.",
         [](ModelJudge& j) {
             j.checksHedges = false;
             j.numbersScope = Scope::evidence;
         },
         R"({"verdict":"supported","passage":3})",
         true,
         Verdict::supported,
         {Issue::modelSupports},
         {},
         {},
         false},
        {"numbers not checked: neither issue nor signal",
         "All 17 older adults slept better with exercise.",
         [](ModelJudge& j) {
             j.checksNumbers = false;
             j.checksHedges = false;
             j.checksWording = true;
         },
         R"({"verdict":"supported","passage":2})",
         true,
         Verdict::needsReview,
         {Issue::modelSupports, Issue::strongerWording},
         {},
         {"all"},
         false},
        {"a dropped hedge after a model support",
         "Exercise always improves sleep in older adults.",
         [](ModelJudge&) {},
         R"({"verdict":"supported","passage":1})",
         true,
         Verdict::needsReview,
         {Issue::modelSupports, Issue::hedgeRemoved},
         {},
         {},
         true},
        {"a dropped hedge after a partial",
         "Exercise always improves sleep in older adults.",
         [](ModelJudge&) {},
         R"({"verdict":"partial","passage":1})",
         true,
         Verdict::needsReview,
         {Issue::modelPartial, Issue::hedgeRemoved},
         {},
         {},
         true},
        {"a dropped hedge leaves a model's no-support alone",
         "Exercise always improves sleep in older adults.",
         [](ModelJudge&) {},
         R"({"verdict":"not_supported","passage":1})",
         true,
         Verdict::notFound,
         {Issue::modelNoSupport},
         {},
         {},
         true},
        {"without the overlay the verdict is the model's; the signals stay",
         "All 17 older adults always sleep better with exercise.",
         [](ModelJudge& j) { j.checksWording = true; },
         R"({"verdict":"supported","passage":1})",
         false,
         Verdict::supported,
         {Issue::modelSupports},
         {"17"},
         {"all", "always"},
         true},
    };
    // Each case parses the reply statically and builds a judgment from it, so no model call is
    // made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig s;
        c.configure(s.judge);
        const std::optional<ModelAnswer> answer = ModelJudge::parseAnswer(c.reply);
        ASSERT_TRUE(answer.has_value());
        // The last argument chooses whether the rule checks may change the model's verdict and
        // issues. Signals are computed either way.
        const Judgment j = s.judge.judgment(*answer, claim(c.claim), shown, c.overlays);
        EXPECT_EQ(j.verdict, c.verdict);
        EXPECT_EQ(j.issues, c.issues);
        EXPECT_EQ(j.confidence, c.verdict == Verdict::needsReview ? 0.4 : 0.7);
        // A missing signals object is read as an empty one, so that cases expecting no signals
        // compare against empty vectors.
        const JudgmentSignals signals = j.signals.value_or(JudgmentSignals{});
        EXPECT_EQ(signals.missingNumbers, c.missing);
        EXPECT_EQ(signals.strongerWording, c.wording);
        EXPECT_EQ(signals.hedge.has_value(), c.hedge);
        if (signals.hedge) {
            EXPECT_FALSE(signals.hedge->foundBy.has_value());
        }
        // Signals are present exactly when some number, wording term or hedge was found.
        EXPECT_EQ(j.signals.has_value(), !c.missing.empty() || !c.wording.empty() || c.hedge);
        EXPECT_EQ(j.modelAnswer, answer);
        // Building a judgment directly from an answer leaves the input hash unset. Only judge sets
        // it.
        EXPECT_FALSE(j.inputHash.has_value());
    }
}

TEST(ModelJudge, TheHedgeQuestionFollowsASupportedVerdict) {
    // The paper says "may"; the sentence states it flatly. The rule hedge
    // check is off, so only the model's hedge answer can find it.
    const std::vector<Candidate> shown{
        candidate("Exercise was linked to better sleep in older adults.", 2, 1),
        candidate("Longer walks may help older adults sleep.", 2, 2),
    };
    const Claim c = claim("Longer walks help older adults sleep.");
    // The verdict points at passage 2, the one that says "may".
    const std::string supported = R"({"verdict":"supported","passage":2,"reason":"Passage 2."})";
    // The hedge question is on and the rule hedge check is off, so any hedge signal must come from
    // the model's hedge answer.
    auto setup = [] {
        Rig s;
        s.judge.asksHedges = true;
        s.judge.checksHedges = false;
        return s;
    };

    {
        SCOPED_TRACE("the hedge answer finds the dropped hedge");
        Rig s = setup();
        // The hedge reply is read from its first object despite the surrounding prose. Only "may"
        // becomes an evidence term, because "possibly" appears in neither shown passage.
        s.model->reply(supported).reply(R"(Sure. {"paper_hedge":"may, possibly","sentence_hedged":false})");
        const Judgment j = s.judge.judge(c, shown, {}, {});
        ASSERT_EQ(s.model->calls.size(), 2u);
        const ModelJudge::Question q = s.judge.hedgePrompt(c, shown);
        EXPECT_EQ(s.model->calls[1].system, q.system);
        EXPECT_EQ(s.model->calls[1].user, q.user);
        EXPECT_EQ(s.model->calls[1].schema, q.schema);
        // The words-form (version 1) hedge question is capped at 120 tokens.
        EXPECT_EQ(s.model->calls[1].maxTokens, 120);
        EXPECT_EQ(j.verdict, Verdict::needsReview);
        EXPECT_EQ(j.issues, (std::vector<Issue>{Issue::modelSupports, Issue::hedgeRemoved}));
        EXPECT_EQ(j.confidence, 0.4);
        ASSERT_TRUE(j.signals && j.signals->hedge);
        EXPECT_EQ(j.signals->hedge->foundBy, std::optional<std::string>("model"));
        EXPECT_EQ(j.signals->hedge->evidenceTerms, std::vector<std::string>{"may"});
        ASSERT_TRUE(j.modelAnswer && j.modelAnswer->hedge);
        // The fields are the phrase, whether the sentence is hedged, and whether the paper is
        // tentative. The last stays unset for the words form.
        EXPECT_EQ(*j.modelAnswer->hedge, (HedgeAnswer{"may, possibly", false, std::nullopt}));
        EXPECT_EQ(j.modelAnswer->verdict, "supported");
        EXPECT_EQ(j.inputHash, s.judge.promptHash(c, shown));
        EXPECT_FALSE(j.reused);
    }
    {
        // A failed hedge call keeps the supported verdict, its issues and the plain engine name.
        // It is not treated as a fallback.
        SCOPED_TRACE("a failed hedge call keeps the first judgment, without a hedge answer");
        Rig s = setup();
        s.model->reply(supported).fail();
        const Judgment j = s.judge.judge(c, shown, {}, {});
        EXPECT_EQ(j.verdict, Verdict::supported);
        EXPECT_EQ(j.issues, std::vector<Issue>{Issue::modelSupports});
        ASSERT_TRUE(j.modelAnswer.has_value());
        EXPECT_FALSE(j.modelAnswer->hedge.has_value());
        EXPECT_EQ(j.engine, s.judge.engine());
    }
    {
        // A reply without "sentence_hedged" cannot be parsed, so an empty hedge answer is recorded
        // and no hedge signal is raised.
        SCOPED_TRACE("an unreadable hedge reply records an empty hedge answer");
        Rig s = setup();
        s.model->reply(supported).reply(R"({"paper_hedge":"may"})");
        const Judgment j = s.judge.judge(c, shown, {}, {});
        EXPECT_EQ(j.verdict, Verdict::supported);
        ASSERT_TRUE(j.modelAnswer && j.modelAnswer->hedge);
        EXPECT_EQ(*j.modelAnswer->hedge, (HedgeAnswer{"", false, std::nullopt}));
        EXPECT_FALSE(j.signals.has_value());
    }
    {
        // After "partial" no hedge question is sent. The verdict is already needsReview.
        SCOPED_TRACE("not asked after a partial");
        Rig s = setup();
        s.model->reply(R"({"verdict":"partial","passage":2})");
        EXPECT_EQ(s.judge.judge(c, shown, {}, {}).verdict, Verdict::needsReview);
        EXPECT_EQ(s.model->calls.size(), 1u);
    }
    {
        // With hedgeVersion set to 2 the quote schema is used, the token cap is 200, and the
        // reply's paper_tentative is recorded.
        SCOPED_TRACE("the quote question from version 2 on, with 200 tokens");
        Rig s = setup();
        s.judge.hedgeVersion = 2;
        s.model->reply(supported).reply(
            R"({"paper_quote":"walks may help","paper_tentative":true,"sentence_hedged":false})");
        const Judgment j = s.judge.judge(c, shown, {}, {});
        ASSERT_EQ(s.model->calls.size(), 2u);
        EXPECT_EQ(s.model->calls[1].maxTokens, 200);
        EXPECT_EQ(s.model->calls[1].schema, std::optional<std::string>(ModelJudge::hedgeQuoteSchema()));
        EXPECT_EQ(j.verdict, Verdict::needsReview);
        ASSERT_TRUE(j.modelAnswer && j.modelAnswer->hedge);
        EXPECT_EQ(j.modelAnswer->hedge->paperTentative, std::optional<bool>(true));
    }
}

TEST(ModelJudge, AnEarlierAnswerIsUsedInsteadOfTheVerdictQuestion) {
    const std::vector<Candidate> shown{candidate("Longer walks may help older adults sleep.", 2, 2)};
    const Claim c = claim("Longer walks help older adults sleep.");
    Rig s;
    s.judge.asksHedges = true;
    s.judge.checksHedges = false;

    // Supported without a hedge answer: only the hedge question is asked.
    s.model->reply(R"({"paper_hedge":"may","sentence_hedged":false})");
    const ModelAnswer earlier = answerOf("supported", 1, "From before.");
    // The earlier answer is passed as the fourth argument. The judgment is marked reused, yet it
    // still carries the prompt hash.
    Judgment j = s.judge.judge(c, shown, {}, earlier, {});
    ASSERT_EQ(s.model->calls.size(), 1u);
    EXPECT_EQ(s.model->calls[0].system, std::string(ModelJudge::hedgeSystemPrompt()));
    EXPECT_TRUE(j.reused);
    EXPECT_EQ(j.inputHash, s.judge.promptHash(c, shown));
    EXPECT_EQ(j.verdict, Verdict::needsReview);
    ASSERT_TRUE(j.modelAnswer && j.modelAnswer->hedge);
    // The earlier reason survives, and the new hedge answer is added to the same recorded answer.
    EXPECT_EQ(j.modelAnswer->reason, std::optional<std::string>("From before."));

    // An answer that already holds a hedge answer costs no call at all, and
    // gives the same judgment again.
    const ModelAnswer complete = *j.modelAnswer;
    const Judgment again = s.judge.judge(c, shown, {}, complete, {});
    EXPECT_EQ(s.model->calls.size(), 1u);
    EXPECT_EQ(toJSON(again), toJSON(j));

    // A reused verdict other than "supported" asks nothing either, and a
    // reused unknown verdict is the model's no-support, not a fallback.
    for (const char* verdict : {"partial", "not_supported", "maybe"}) {
        const Judgment other = s.judge.judge(c, shown, {}, answerOf(verdict, 1), {});
        EXPECT_EQ(other.engine, s.judge.engine());
        EXPECT_TRUE(other.reused);
    }
    EXPECT_EQ(s.model->calls.size(), 1u);
}

TEST(ModelJudge, ModelHedgeFindsATentativeWordingOfTheAnswerInAShownPassage) {
    const std::vector<Candidate> shown{
        candidate("Walking improves sleep.", 1, 0),
        candidate("Longer walks may help older adults sleep.", 1, 1),
    };
    const std::string flat = "Longer walks help older adults sleep.";
    struct Case {
        const char* what;
        HedgeAnswer answer;
        std::string claim;
        bool ignoresTentative;
        std::optional<std::vector<std::string>> terms;  // none: no signal
    };
    // "may" is found in passage 2. Phrases are trimmed and split at commas, ellipses and
    // ideographic separators, as in "possibly...、 may help…". No signal is raised when the paper
    // is marked not tentative (unless that flag is ignored), when the sentence is hedged by the
    // model's answer or by the claim's own "may", when the phrase is blank, when no shown passage
    // holds the word ("might"), or when the phrase has no hedge word.
    const Case cases[] = {
        {"version 1: may and possibly", {"may, possibly", false, std::nullopt}, flat, false, {{"may"}}},
        {"surrounding white space and line breaks", {" \n may \t", false, std::nullopt}, flat, false, {{"may"}}},
        {"the piece without its first word", {"walks may help", false, true}, flat, false, {{"may"}}},
        {"ellipsis and ideographic separators",
         {"possibly...\u3001 may help\u2026", false, true},
         flat,
         false,
         {{"may"}}},
        {"the paper is not tentative", {"may", false, false}, flat, false, std::nullopt},
        {"unless tentativeness is ignored", {"may", false, false}, flat, true, {{"may"}}},
        {"the sentence hedges too, by the model", {"may", true, std::nullopt}, flat, false, std::nullopt},
        {"the sentence hedges already",
         {"may", false, std::nullopt},
         "Longer walks may help older adults sleep.",
         false,
         std::nullopt},
        {"an empty phrase", {"  ", false, std::nullopt}, flat, false, std::nullopt},
        {"a tentative word no passage holds", {"might", false, std::nullopt}, flat, false, std::nullopt},
        {"a phrase without hedge words", {"walks help", false, true}, flat, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<HedgeSignal> signal = ModelJudge::modelHedge(c.answer, c.claim, shown, c.ignoresTentative);
        ASSERT_EQ(signal.has_value(), c.terms.has_value());
        if (!signal) continue;
        EXPECT_EQ(signal->evidenceTerms, *c.terms);
        // A signal from the model's answer is always modal, with no claim terms and foundBy set to
        // "model".
        EXPECT_EQ(signal->kinds, std::vector<HedgeSignal::Kind>{HedgeSignal::Kind::modal});
        EXPECT_TRUE(signal->claimTerms.empty());
        EXPECT_EQ(signal->foundBy, std::optional<std::string>("model"));
    }
}

TEST(ModelJudge, HedgeRepliesAreReadByTheirMembers) {
    struct Case {
        const char* reply;
        std::optional<HedgeAnswer> answer;
    };
    // The quote form needs paper_tentative as a boolean. Only the first object is read. With both
    // phrases and no paper_tentative, the words form wins. sentence_hedged must be a real boolean:
    // missing, the string "false" or 0 all give no answer.
    const Case cases[] = {
        {R"({"paper_quote":"q","paper_tentative":true,"sentence_hedged":false})", HedgeAnswer{"q", false, true}},
        {R"(x {"paper_hedge":"h","sentence_hedged":true} {"paper_hedge":"z"})", HedgeAnswer{"h", true, std::nullopt}},
        // Both phrases without "paper_tentative": read as the words answer.
        {R"({"paper_quote":"q","paper_hedge":"h","sentence_hedged":false})", HedgeAnswer{"h", false, std::nullopt}},
        {R"({"paper_quote":"q","paper_tentative":"yes","sentence_hedged":false})", std::nullopt},
        {R"({"paper_hedge":"h"})", std::nullopt},
        {R"({"paper_hedge":"h","sentence_hedged":"false"})", std::nullopt},
        {R"({"paper_hedge":"h","sentence_hedged":0})", std::nullopt},
        {R"({"sentence_hedged":false})", std::nullopt},
        {"no JSON at all", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(ModelJudge::parseHedgeAnswer(c.reply), c.answer);
    }
}

TEST(FirstJSONObject, ScansToTheMatchingBraceOutsideStrings) {
    struct Case {
        std::string text;
        std::optional<std::string> object;  // as dumped
    };
    // Stray text and a leading '}' are skipped. Braces and escaped quotes inside strings do not
    // count, and an escaped backslash does not escape the closing quote. An unclosed span, a
    // balanced span that is not valid JSON, invalid UTF-8, and 100000 nested braces all give no
    // object. Expected objects are written in dumped form, where keys come out sorted, as "n"
    // before "s" shows.
    const Case cases[] = {
        {"no braces", std::nullopt},
        {"", std::nullopt},
        {R"(a {"x":1} b {"y":2})", R"({"x":1})"},
        {R"({"s":"}{\"}","n":{"m":[1,{"k":"}"}]}} tail)", R"({"n":{"m":[1,{"k":"}"}]},"s":"}{\"}"})"},
        {R"({"a":"\\"} x)", R"({"a":"\\"})"},  // an escaped backslash ends before the quote
        {R"({"open":1)", std::nullopt},
        {R"({"s":"unterminated})", std::nullopt},
        {R"(} {"a":1})", R"({"a":1})"},
        {R"({"a":1,})", std::nullopt},  // the span is not JSON
        {R"({} )", "{}"},
        {"{\"a\":\"\xFF\"}", std::nullopt},  // not UTF-8
        {std::string(100000, '{') + std::string(100000, '}'), std::nullopt},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters go into the trace, which keeps the 200000-character case
        // readable.
        SCOPED_TRACE(c.text.substr(0, 40));
        const std::optional<QuorlatSupport::Json> object = firstJSONObject(c.text);
        ASSERT_EQ(object.has_value(), c.object.has_value());
        if (object) {
            // Objects are compared in their dumped form, so key order and spacing in the input do
            // not matter.
            EXPECT_EQ(QuorlatSupport::dumpJson(*object), *c.object);
        }
    }
}
