/*
 * Checks the judgment records: verdict, issue and stage raw values, the candidates chosen as
 * evidence, the judge method, judgment signals and the judgment itself. Fixtures build a judgment
 * with only the required fields and a full one with every optional part set. Each test changes one
 * piece and checks the keys written, the value after a trip through text, or the failure kind.
 * Writing refuses non-finite numbers at every level, and reading is strict except inside signals.
 * Judgments have no equality, so they are compared by their dumped JSON.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Records/Judgment.h"
#include "RecordTesting.h"

using namespace CheckCore;
using QuorlatSupport::Json;
using QuorlatSupport::JsonFailure;
using namespace RecordTesting;

namespace {

const double notANumberValue = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Builds a candidate for smith2020 backed by a body paragraph, with score 1.25, coverage 0.5 and
// one matched number. similarity and fused are left empty, so they stay out of its JSON.
Candidate candidate() {
    return Candidate{"smith2020", Paragraph{3, 2, Paragraph::Kind::body, "We found 42 cases.", "Results"},
                     1.25,        0.5,
                     {"42"},      std::nullopt,
                     std::nullopt};
}

// A judgment with engine "rule" and only the required fields set, so just its five required keys
// are written. Its issues keep the order no_pdf, low_overlap.
Judgment ruleJudgment() {
    Judgment j;
    j.verdict = Verdict::needsReview;
    j.issues = {Issue::noPDF, Issue::lowOverlap};
    j.confidence = 0.4;
    j.engine = "rule";
    return j;
}

// Extends the rule judgment with every optional field. This includes a fused score of negative
// zero, which must still round-trip, and a 64-character input hash.
Judgment fullJudgment() {
    Judgment j = ruleJudgment();
    Candidate c = candidate();
    c.similarity = 0.8;
    c.fused = -0.0;
    j.evidence = c;
    j.method = JudgeMethod{2, "model-x", "prompt-1"};
    j.signals =
        JudgmentSignals{{"42"}, {"proves"}, HedgeSignal{{HedgeSignal::Kind::modal}, {"may"}, {"proves"}, "model"}};
    ModelAnswer answer;
    answer.verdict = "partial";
    answer.passage = 1;
    j.modelAnswer = answer;
    j.inputHash = std::string(64, 'a');
    j.reused = true;
    return j;
}

// Judgments have no equality of their own: compare their written forms.
std::string written(const Judgment& j) { return QuorlatSupport::dumpJson(toJSON(j)); }

}  // namespace

// Raw values follow declaration order and are written in snake case. The camelCase case names and
// other spellings are not accepted when reading.
TEST(Enumerations, RawValuesInDeclarationOrder) {
    EXPECT_EQ(QuorlatSupport::allCases<Verdict>(), (std::vector<Verdict>{Verdict::supported, Verdict::needsReview,
                                                                         Verdict::notFound, Verdict::unverifiable}));
    std::vector<std::string_view> verdicts, issues, stages;
    for (Verdict v : QuorlatSupport::allCases<Verdict>()) verdicts.push_back(QuorlatSupport::rawValue(v));
    for (Issue i : QuorlatSupport::allCases<Issue>()) issues.push_back(QuorlatSupport::rawValue(i));
    for (CheckResult::Stage s : QuorlatSupport::allCases<CheckResult::Stage>())
        stages.push_back(QuorlatSupport::rawValue(s));
    EXPECT_EQ(verdicts, (std::vector<std::string_view>{"supported", "needs_review", "not_found", "unverifiable"}));
    EXPECT_EQ(issues, (std::vector<std::string_view>{"number_mismatch", "stronger_wording", "low_overlap",
                                                     "unknown_key", "no_pdf", "unreadable_pdf", "retracted",
                                                     "hedge_removed", "reference_not_found", "model_supports",
                                                     "model_partial", "model_no_support", "negation_mismatch"}));
    EXPECT_EQ(stages, (std::vector<std::string_view>{"rules", "final"}));
    EXPECT_EQ(QuorlatSupport::fromRawValue<Verdict>("needs_review"), Verdict::needsReview);
    for (const char* bad : {"partial", "needsReview", "Supported", ""})
        EXPECT_FALSE(QuorlatSupport::fromRawValue<Verdict>(bad));
    EXPECT_FALSE(QuorlatSupport::fromRawValue<Issue>("noPDF"));
    EXPECT_FALSE(QuorlatSupport::fromRawValue<CheckResult::Stage>("model"));
}

// similarity and fused are written whenever they are set, even to zero, so a zero is not treated
// as absent.
TEST(Candidate, KeysAndRoundTrip) {
    Candidate withScores = candidate();
    withScores.similarity = 0.75;
    withScores.fused = 0.0;
    struct Case {
        Candidate candidate;
        std::set<std::string> keys;
    } cases[] = {
        {candidate(), {"key", "paragraph", "score", "coverage", "matchedNumbers"}},
        {withScores, {"key", "paragraph", "score", "coverage", "matchedNumbers", "similarity", "fused"}},
    };
    for (const auto& c : cases) {
        Json json = toJSON(c.candidate);
        EXPECT_EQ(keysOf(json), c.keys) << json;
        EXPECT_EQ(throughText(c.candidate), c.candidate) << json;
    }
}

// Numbers compare as doubles. 0.0 and -0.0 are equal and must hash alike, while a NaN score, or a
// NaN inside the optional similarity, makes a candidate unequal to itself.
TEST(Candidate, NumbersCompareByValue) {
    Candidate positive = candidate(), negative = candidate();
    positive.score = 0.0;
    negative.score = -0.0;
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(positive.hash(), negative.hash());

    Candidate notANumber = candidate();
    notANumber.score = notANumberValue;
    EXPECT_FALSE(notANumber == notANumber);
    Candidate optionalNaN = candidate();
    optionalNaN.similarity = notANumberValue;
    EXPECT_FALSE(optionalNaN == optionalNaN);
}

// Each change alters one field. Setting the optional similarity to 0.0 still differs from leaving
// it empty.
TEST(Candidate, OtherFieldsTakePart) {
    const Candidate base = candidate();
    auto changed = [&](auto&& change) {
        Candidate c = base;
        change(c);
        return c;
    };
    Candidate differing[] = {
        changed([](Candidate& c) { c.key = "Smith2020"; }), changed([](Candidate& c) { c.paragraph.index = 4; }),
        changed([](Candidate& c) { c.coverage = 0.25; }),   changed([](Candidate& c) { c.matchedNumbers.clear(); }),
        changed([](Candidate& c) { c.similarity = 0.0; }),  changed([](Candidate& c) { c.fused = 1.0; }),
    };
    for (const auto& other : differing) EXPECT_FALSE(base == other) << toJSON(other);
}

// Each non-finite value must stop toJSON with nonFiniteNumber, whether it sits in the required
// score and coverage or in the optional similarity and fused.
TEST(Candidate, NonFiniteNumbersAreNeverWritten) {
    using Change = void (*)(Candidate&);
    Change changes[] = {
        [](Candidate& c) { c.score = notANumberValue; },
        [](Candidate& c) { c.coverage = infinity; },
        [](Candidate& c) { c.similarity = -infinity; },
        [](Candidate& c) { c.fused = notANumberValue; },
    };
    for (Change change : changes) {
        Candidate c = candidate();
        change(c);
        auto failure = failureOf([&] { toJSON(c); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->failure, JsonFailure::nonFiniteNumber);
        // ... also not when the candidate is a judgment's evidence.
        Judgment j = ruleJudgment();
        // Wrapped as evidence, the same candidate must still make the whole judgment fail to
        // encode. Any failure kind passes here.
        j.evidence = c;
        EXPECT_TRUE(failureOf([&] { toJSON(j); }));
    }
}

// An integer score and a null similarity decode. A string score, or a number inside
// matchedNumbers, is a type mismatch.
TEST(Candidate, Decoding) {
    const Json good = toJSON(candidate());
    expectDecodingAfterChanges<Candidate>(
        good, {
                  {"score", 3, std::nullopt},  // an integer is a number
                  {"similarity", nullptr, std::nullopt},
                  {"key", nullptr, JsonFailure::keyNotFound},
                  {"paragraph", nullptr, JsonFailure::keyNotFound},
                  {"score", nullptr, JsonFailure::keyNotFound},
                  {"coverage", nullptr, JsonFailure::keyNotFound},
                  {"matchedNumbers", nullptr, JsonFailure::keyNotFound},
                  {"score", "1.0", JsonFailure::typeMismatch},
                  {"matchedNumbers", Json::parse("[42]"), JsonFailure::typeMismatch},
                  {"paragraph", Json::parse(R"({"index": 0, "page": 1, "kind": "figure", "text": ""})"),
                   JsonFailure::dataCorrupted},
              });
    // Non-finite numbers are not read (a JSON text cannot carry them, but a
    // value built in memory can).
    for (const char* key : {"score", "coverage", "similarity", "fused"}) {
        // The non-finite value is placed in the in-memory JSON and read with fromJSON. It must
        // fail as dataCorrupted, not as a type mismatch.
        for (double bad : {notANumberValue, infinity, -infinity}) {
            Json json = good;
            json[key] = bad;
            auto failure = failureOf([&] { QuorlatSupport::fromJSON<Candidate>(json); });
            ASSERT_TRUE(failure) << key;
            EXPECT_EQ(failure->failure, JsonFailure::dataCorrupted) << key;
        }
    }
}

// isRulesOnly depends only on whether a model is named, so a prompt without a model still counts
// as rules only. The rules version is required and must be an integer.
TEST(JudgeMethod, RulesOnlyKeysAndRoundTrip) {
    struct Case {
        JudgeMethod method;
        bool rulesOnly;
        std::set<std::string> keys;
    } cases[] = {
        {{1, std::nullopt, std::nullopt}, true, {"rules"}},
        {{1, "model-x", std::nullopt}, false, {"rules", "model"}},
        {{3, std::nullopt, "prompt-2"}, true, {"rules", "prompt"}},
        {{3, "model-x", "prompt-2"}, false, {"rules", "model", "prompt"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.method.isRulesOnly(), c.rulesOnly) << toJSON(c.method);
        EXPECT_EQ(keysOf(toJSON(c.method)), c.keys);
        EXPECT_EQ(throughText(c.method), c.method);
    }
    EXPECT_FALSE((JudgeMethod{1, "a", std::nullopt}) == (JudgeMethod{1, "b", std::nullopt}));
    EXPECT_FALSE((JudgeMethod{1, std::nullopt, std::nullopt}) == (JudgeMethod{2, std::nullopt, std::nullopt}));
    auto failure = failureOf([] { decode<JudgeMethod>(R"({"rules": 1.5})"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->failure, JsonFailure::typeMismatch);
    EXPECT_TRUE(failureOf([] { decode<JudgeMethod>(R"({"model": "m"})"); }));
}

// An empty signals value still writes both lists as empty arrays. A single number, a single
// wording, or a hedge (even an empty HedgeSignal) makes it non-empty.
TEST(JudgmentSignals, EncodingAndIsEmpty) {
    JudgmentSignals empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(toJSON(empty), Json::parse(R"({"missing_numbers": [], "stronger_wording": []})"));

    JudgmentSignals withNumbers{{"42"}, {}, std::nullopt};
    JudgmentSignals withWording{{}, {"proves"}, std::nullopt};
    JudgmentSignals withHedge{{}, {}, HedgeSignal{}};
    for (const auto& s : {withNumbers, withWording, withHedge}) {
        EXPECT_FALSE(s.isEmpty()) << toJSON(s);
        EXPECT_EQ(throughText(s), s) << toJSON(s);
        EXPECT_FALSE(s == empty);
    }
    EXPECT_EQ(keysOf(toJSON(withHedge)), (std::set<std::string>{"missing_numbers", "stronger_wording", "hedge"}));
}

// Inside the object, a field of the wrong type or a list holding any non-string reads as empty or
// absent instead of failing. A hedge object keeps only its recognisable parts. Only a non-object
// at the top level fails.
TEST(JudgmentSignals, DecodingIsTolerant) {
    const HedgeSignal hedge{{HedgeSignal::Kind::evidential}, {"suggests"}, {"shows"}, std::nullopt};
    const char* goodHedge = R"({"kinds": ["evidential"], "evidence_terms": ["suggests"], "claim_terms": ["shows"]})";
    struct Case {
        std::string text;
        JudgmentSignals expected;
    } cases[] = {
        {"{}", {}},
        {R"({"missing_numbers": null, "stronger_wording": null, "hedge": null})", {}},
        {R"({"missing_numbers": 3, "stronger_wording": ["proves"]})", {{}, {"proves"}, std::nullopt}},
        {R"({"missing_numbers": ["1", 2], "stronger_wording": "always"})", {}},  // not a list of strings
        {R"({"missing_numbers": ["1"], "hedge": {"kinds": ["temporal"], "evidence_terms": [], "claim_terms": []}})",
         {{"1"}, {}, HedgeSignal{}}},  // an unknown kind is skipped
        {R"({"missing_numbers": ["1"], "hedge": "may"})", {{"1"}, {}, std::nullopt}},
        {std::string(R"({"hedge": )") + goodHedge + "}", {{}, {}, hedge}},
    };
    for (const auto& c : cases) {
        auto failure = failureOf([&] { QuorlatSupport::fromJSON<JudgmentSignals>(Json::parse(c.text)); });
        // The streamed message is evaluated only when the assertion fails, which is exactly when
        // failure holds a value.
        ASSERT_FALSE(failure) << c.text << ": " << failure->message;
        EXPECT_EQ(QuorlatSupport::fromJSON<JudgmentSignals>(Json::parse(c.text)), c.expected) << c.text;
    }
    for (const char* notAnObject : {"[]", "\"signals\"", "1", "null"})
        EXPECT_TRUE(failureOf([&] { decode<JudgmentSignals>(notAnObject); })) << notAnObject;
}

// Canonically equivalent wording compares equal both at the top level and inside the hedge. A
// differing found_by in the hedge alone makes the signals differ.
TEST(JudgmentSignals, EqualityAndHashWithCanonicalTexts) {
    JudgmentSignals composed{{"1"}, {"caf" + composedE}, HedgeSignal{{}, {"caf" + composedE}, {}, std::nullopt}};
    JudgmentSignals decomposed{{"1"}, {"caf" + decomposedE}, HedgeSignal{{}, {"caf" + decomposedE}, {}, std::nullopt}};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());
    JudgmentSignals otherHedge = composed;
    otherHedge.hedge->foundBy = "model";
    EXPECT_FALSE(composed == otherHedge);
}

// Judgment has no equality, so the round trip compares written JSON. The optional parts that do
// have equality are then checked one by one on the full judgment.
TEST(Judgment, KeysAndRoundTrip) {
    struct Case {
        Judgment judgment;
        std::set<std::string> keys;
    } cases[] = {
        {ruleJudgment(), {"verdict", "issues", "confidence", "engine", "reused"}},
        {fullJudgment(),
         {"verdict", "issues", "evidence", "confidence", "engine", "method", "signals", "modelAnswer", "inputHash",
          "reused"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(toJSON(c.judgment)), c.keys);
        EXPECT_EQ(written(throughText(c.judgment)), written(c.judgment));
    }
    Judgment back = throughText(fullJudgment());
    EXPECT_EQ(back.evidence, fullJudgment().evidence);
    EXPECT_EQ(back.signals, fullJudgment().signals);
    EXPECT_EQ(back.modelAnswer, fullJudgment().modelAnswer);
    EXPECT_EQ(back.method, fullJudgment().method);
    EXPECT_TRUE(back.reused);

    // Issues are written as raw values, in order, and read back in order.
    EXPECT_EQ(toJSON(ruleJudgment())["issues"], Json::parse(R"(["no_pdf", "low_overlap"])"));
    EXPECT_EQ(throughText(ruleJudgment()).issues, (std::vector<Issue>{Issue::noPDF, Issue::lowOverlap}));
    // Clearing issues still writes an empty array, because issues is a required key.
    Judgment noIssues = ruleJudgment();
    noIssues.issues.clear();
    EXPECT_EQ(toJSON(noIssues)["issues"], Json::array());
}

// Changes to required keys fail with the kind shown and with the key named in the message. A
// damaged signals object still decodes, and unknown keys are ignored. A signals value that is not
// an object still fails, so the leniency covers only the fields inside the signals object.
TEST(Judgment, DecodingIsStrictExceptInsideSignals) {
    const Json good = toJSON(ruleJudgment());
    // A failure's message names the key.
    expectDecodingAfterChanges<Judgment>(
        good,
        {
            {"verdict", "needs_review", std::nullopt},
            {"verdict", "partial", JsonFailure::dataCorrupted},
            {"verdict", nullptr, JsonFailure::keyNotFound},
            {"issues", nullptr, JsonFailure::keyNotFound},
            {"issues", Json::parse(R"(["no_pdf", "noPDF"])"), JsonFailure::dataCorrupted},
            {"confidence", nullptr, JsonFailure::keyNotFound},
            {"confidence", "high", JsonFailure::typeMismatch},
            {"engine", nullptr, JsonFailure::keyNotFound},
            {"reused", nullptr, JsonFailure::keyNotFound},
            {"reused", 0, JsonFailure::typeMismatch},
            {"method", Json::parse(R"({"rules": 1.5})"), JsonFailure::typeMismatch},
            {"modelAnswer", Json::parse(R"({"verdict": "x"})"), JsonFailure::keyNotFound},
            {"evidence", Json::parse(R"({"key": "k"})"), JsonFailure::keyNotFound},
            {"signals", Json::parse(R"({"missing_numbers": 1, "stronger_wording": ["x"], "hedge": []})"), std::nullopt},
            {"signals", Json::parse(R"(["x"])"), JsonFailure::typeMismatch},
            {"inputHash", 5, JsonFailure::typeMismatch},
            {"unknown", "ignored", std::nullopt},
        },
        /*messageNamesKey=*/true);
    // Reading the damaged signals keeps only the valid stronger_wording list. The number given for
    // missing_numbers becomes an empty list, and the array given for hedge becomes no hedge.
    Json damagedSignals = good;
    damagedSignals["signals"] = Json::parse(R"({"missing_numbers": 1, "stronger_wording": ["x"], "hedge": []})");
    EXPECT_EQ(QuorlatSupport::fromJSON<Judgment>(damagedSignals).signals, (JudgmentSignals{{}, {"x"}, std::nullopt}));
    Json needsReview = good;
    needsReview["verdict"] = "needs_review";
    EXPECT_EQ(QuorlatSupport::fromJSON<Judgment>(needsReview).verdict, Verdict::needsReview);
}

// Only confidence is changed, so the judgment's own number is checked, not just the numbers in its
// evidence.
TEST(Judgment, NonFiniteConfidenceIsNeverWritten) {
    for (double bad : {notANumberValue, infinity, -infinity}) {
        Judgment j = ruleJudgment();
        j.confidence = bad;
        auto failure = failureOf([&] { toJSON(j); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->failure, JsonFailure::nonFiniteNumber);
    }
}
