// The model judge's questions, byte for byte: the fixed texts as they are
// written out here, the user texts and schemas built from them, the prompt
// hash over the exact texts sent, and the engine identifier and method that
// name every option.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CheckCore/Judges/ModelJudge.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "JudgeFixtures.h"

using namespace CheckCore;
using namespace CheckCoreTest;
using Style = ModelJudge::PromptStyle;
using Scope = ModelJudge::NumbersScope;
using Order = ModelJudge::AnswerOrder;

namespace {

// The fixed texts, as the judge must send them.
const std::string kSystem =
    R"T(You check citations in a manuscript before submission. You are given one sentence from the manuscript, which cites a paper, and numbered passages from that cited paper. Decide only from the passages whether the paper supports the sentence. Do not use outside knowledge. Be strict about numbers, about which method or model the sentence is about, and about how strong the sentence is: a finding stated for one setting, with hedging, or as a correlation does not support a sentence that states it in general, without hedging, or as a cause.)T";
// The system message of the hedge question, the same for every hedge version.
const std::string kHedgeSystem =
    R"T(You compare how certain a sentence from a manuscript is with how certain the cited paper is about the same finding. Use only the passages. Do not use outside knowledge.)T";
// The strict style's instructions. instructions(Style::strict) returns them after a single
// newline.
const std::string kStrict =
    R"T(Answer with JSON:
- "verdict": "supported" if one passage states everything the sentence says (every number, the same method or model, and no stronger wording); "partial" if a passage supports only part of it, or a number, detail or the strength of the wording is not supported; "not_supported" if no passage supports it.
- "passage": the number of the passage that best supports the sentence, or 0 if none.
- "reason": one short sentence, at most 20 words.)T";
// The paraphrase text is split here because the paraphraseHedge style inserts kHedgeClause between
// the two parts, just before the closing parenthesis.
const std::string kParaphraseA =
    R"T(Answer with JSON:
- "verdict": "supported" if the passages, alone or together, state what the sentence says. A paraphrase or a summary in other words is supported, and so is a number written in another form (1,000 and 1000, 0.5 and 50%). "partial" if the passages support the sentence only in part: a number differs, a fact in the sentence is not in the passages, or the sentence is stronger than the passages (all instead of some, always instead of often, a cause instead of an association, a guarantee instead of an improvement)T";
const std::string kParaphraseB =
    R"T(). "not_supported" if no passage is about what the sentence says, or the sentence is about another method, model or paper.
- "passage": the number of the passage that best supports the sentence, or 0 if none.
- "reason": one short sentence, at most 20 words.)T";
// It starts with a space and extends the list of stronger-wording cases, so with it the
// parenthesis closes after the hedge words.
const std::string kHedgeClause =
    R"T( or the sentence states as a fact what the passages only say may, might, can, could, is likely, suggests, appears or seems to be the case)T";
// The two answer schemas have the same members and rules. They differ only in the order of
// properties and of required, which is what AnswerOrder selects.
const std::string kSchemaVerdictFirst =
    R"T({"type":"object","properties":{"verdict":{"type":"string","enum":["supported","partial","not_supported"]},"passage":{"type":"integer"},"reason":{"type":"string","maxLength":200}},"required":["verdict","passage","reason"],"additionalProperties":false})T";
const std::string kSchemaReasonFirst =
    R"T({"type":"object","properties":{"reason":{"type":"string","maxLength":200},"passage":{"type":"integer"},"verdict":{"type":"string","enum":["supported","partial","not_supported"]}},"required":["reason","passage","verdict"],"additionalProperties":false})T";
// Version 1 of the hedge instructions, sent with kHedgeSchema for any hedgeVersion of 1 or less.
const std::string kHedgeInstructions1 =
    R"T(The passages support what the sentence says. Now check only how certain each one is about it.
Answer with JSON:
- "paper_hedge": if the passages state this finding only tentatively (with words such as may, might, could, can, likely, possibly, suggest, indicate, appear, seem, potential, preliminary, or a hypothesis), copy those words from the passages, at most 6 words; "" if the passages state it as an established result.
- "sentence_hedged": true if the sentence is also tentative about it (may, might, could, can, likely, possibly, suggest, appear, potential), false if the sentence states it as an established fact.)T";
const std::string kHedgeSchema =
    R"T({"type":"object","properties":{"paper_hedge":{"type":"string","maxLength":60},"sentence_hedged":{"type":"boolean"}},"required":["paper_hedge","sentence_hedged"],"additionalProperties":false})T";
// Version 2 asks for a quote from the passages and a tentative flag instead of copied hedge words.
// It is sent with kHedgeQuoteSchema for versions 2 and above.
const std::string kHedgeInstructions2 =
    R"T(The passages support what the sentence says. Now check only how certain each one is about it.
Answer with JSON:
- "paper_quote": copy, word for word, the words of the passages that state this finding (at most 30 words).
- "paper_tentative": true if the passages present this finding only tentatively, as something that may, might, could or can be the case, that is likely, suggested, apparent, potential or hypothesized; false if they present it as an established result.
- "sentence_hedged": true if the sentence is also tentative about it, false if the sentence states it as an established fact.)T";
const std::string kHedgeQuoteSchema =
    R"T({"type":"object","properties":{"paper_quote":{"type":"string","maxLength":240},"paper_tentative":{"type":"boolean"},"sentence_hedged":{"type":"boolean"}},"required":["paper_quote","paper_tentative","sentence_hedged"],"additionalProperties":false})T";

// Builds a standard judge over a model with no scripted replies. These tests may build questions
// and hashes, but a call to generate would throw.
ModelJudge judgeWith(std::string modelName = "M") {
    return ModelJudge::standard(std::make_shared<ScriptedModel>(std::move(modelName)));
}

// Two passages are on page 4 and one on page 7. The second holds a quote and a line break, which
// the question carries through without escaping.
const std::vector<Candidate> threePassages{
    candidate("First passage text.", 4, 10),
    candidate("Second \"quoted\" passage\nwith a line break.", 4, 11),
    candidate("Third passage, on another page.", 7, 30),
};

}  // namespace

// First the constants above are compared with the judge's texts, then their lengths are pinned, so
// an edit to either side fails here.
TEST(ModelJudgePrompts, FixedTextsAreSentByteForByte) {
    EXPECT_EQ(std::string(ModelJudge::systemPrompt()), kSystem);
    EXPECT_EQ(std::string(ModelJudge::hedgeSystemPrompt()), kHedgeSystem);
    EXPECT_EQ(std::string(ModelJudge::hedgeSchema()), kHedgeSchema);
    EXPECT_EQ(std::string(ModelJudge::hedgeQuoteSchema()), kHedgeQuoteSchema);
    EXPECT_EQ(ModelJudge::instructions(Style::strict), "\n" + kStrict);
    EXPECT_EQ(ModelJudge::instructions(Style::paraphrase), "\n" + kParaphraseA + kParaphraseB);
    EXPECT_EQ(ModelJudge::instructions(Style::paraphraseHedge), "\n" + kParaphraseA + kHedgeClause + kParaphraseB);
    EXPECT_EQ(ModelJudge::answerSchema(Order::verdictFirst), kSchemaVerdictFirst);
    EXPECT_EQ(ModelJudge::answerSchema(Order::reasonFirst), kSchemaReasonFirst);

    // The lengths the texts are known by (all ASCII, so bytes are characters).
    EXPECT_EQ(kSystem.size(), 538u);
    EXPECT_EQ(kHedgeSystem.size(), 168u);
    // 458 is the strict text plus its leading newline.
    EXPECT_EQ(ModelJudge::instructions(Style::strict).size(), 458u);
    EXPECT_EQ(ModelJudge::instructions(Style::paraphrase).size(), 788u);
    // 925 minus 788 is 137, the length of kHedgeClause, since that clause is the only difference
    // between the two styles.
    EXPECT_EQ(ModelJudge::instructions(Style::paraphraseHedge).size(), 925u);
    EXPECT_EQ(kHedgeSchema.size(), 190u);
    EXPECT_EQ(kHedgeQuoteSchema.size(), 246u);
}

TEST(ModelJudgePrompts, UserTextQuotesTheSentenceAndNumbersTheShownPassages) {
    const std::string sentence = "A \"quoted\" claim\nover two lines [1].";
    // The sentence is quoted with its own quote marks and newline left as they are. Passages are
    // numbered from 1 in the order given, one per line, each with its page. A blank line then
    // comes before the instructions.
    const std::string expected = "Sentence from the manuscript:\n\"" + sentence +
                                 "\"\n\nPassages from the cited paper:\n"
                                 "[1] (page 4) First passage text.\n"
                                 "[2] (page 4) Second \"quoted\" passage\nwith a line break.\n"
                                 "[3] (page 7) Third passage, on another page.\n"
                                 "\n" +
                                 kStrict;
    // userPrompt is static and takes the style directly. verdictPrompt builds the same text from
    // the judge's own prompt and passages.
    EXPECT_EQ(ModelJudge::userPrompt(sentence, threePassages, Style::strict), expected);

    // The judge shows its first `passages` candidates only, all when fewer.
    ModelJudge judge = judgeWith();
    judge.prompt = Style::strict;
    // With passages at 2 only the first two candidates appear, and a limit above the count shows
    // all three.
    judge.passages = 2;
    const std::string two = judge.verdictPrompt(claim(sentence), threePassages).user;
    EXPECT_NE(two.find("[2] (page 4)"), std::string::npos);
    EXPECT_EQ(two.find("[3]"), std::string::npos);
    judge.passages = 10;
    EXPECT_EQ(judge.verdictPrompt(claim(sentence), threePassages).user, expected);
    // Without passages the question can be built, with an empty list.
    EXPECT_EQ(ModelJudge::userPrompt("S", {}, Style::strict),
              "Sentence from the manuscript:\n\"S\"\n\nPassages from the cited paper:\n\n" + kStrict);
}

TEST(ModelJudgePrompts, HedgeQuestionByVersion) {
    const std::string head =
        "Sentence from the manuscript:\n\"The drug cures the disease.\"\n\n"
        "Passages from the cited paper:\n[1] (page 4) First passage text.\n";
    struct Case {
        std::int64_t version;
        const std::string* instructions;
        const std::string* schema;
        std::int64_t tokens;
    };
    // Versions of 1 or below give the first instructions and schema with a 120-token cap. Versions
    // from 2 up give the second with 200. The values -1 and 7 show that out-of-range versions are
    // accepted at both ends.
    const Case cases[] = {
        {-1, &kHedgeInstructions1, &kHedgeSchema, 120},     {0, &kHedgeInstructions1, &kHedgeSchema, 120},
        {1, &kHedgeInstructions1, &kHedgeSchema, 120},      {2, &kHedgeInstructions2, &kHedgeQuoteSchema, 200},
        {3, &kHedgeInstructions2, &kHedgeQuoteSchema, 200}, {7, &kHedgeInstructions2, &kHedgeQuoteSchema, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ModelJudge judge = judgeWith();
        judge.hedgeVersion = c.version;
        const ModelJudge::Question q = judge.hedgePrompt(claim("The drug cures the disease."), {threePassages[0]});
        EXPECT_EQ(q.system, kHedgeSystem);
        // The hedge question has the same head as the verdict question, with the hedge
        // instructions in place of the verdict ones.
        EXPECT_EQ(q.user, head + "\n" + *c.instructions);
        EXPECT_EQ(q.schema, *c.schema);
        EXPECT_EQ(judge.hedgeTokens(), c.tokens);
    }
    // 622 and 598 are the lengths of the two hedge instruction texts, each with its leading
    // newline.
    EXPECT_EQ(("\n" + kHedgeInstructions1).size(), 622u);
    EXPECT_EQ(("\n" + kHedgeInstructions2).size(), 598u);
}

TEST(ModelJudgePrompts, PromptHashCoversNameSystemUserAndSchema) {
    const Claim c = claim("Sleep loss reduces recall by 20% in adults [3].");
    const std::vector<Candidate> shown{candidate("Recall fell by 20% after one night without sleep.", 5, 2),
                                       candidate("Participants were adults aged 18 to 30.", 2, 0)};
    const std::string user =
        "Sentence from the manuscript:\n\"Sleep loss reduces recall by 20% in adults [3].\"\n\n"
        "Passages from the cited paper:\n"
        "[1] (page 5) Recall fell by 20% after one night without sleep.\n"
        "[2] (page 2) Participants were adults aged 18 to 30.\n"
        "\n" +
        kParaphraseA + kParaphraseB;
    // The standard judge sends the paraphrase style and the verdict-first schema. The four fields
    // are joined with NUL bytes, so a text that moves across a field boundary still changes the
    // input.
    std::string joined = std::string("llama-3-8b") + '\0' + kSystem + '\0' + user + '\0' + kSchemaVerdictFirst;
    const std::string expected = "sha256:" + SHA256Digest::hex(joined);

    ModelJudge judge = judgeWith("llama-3-8b");
    // With candidates shown, promptHash and requestHash give this same value, whatever list of
    // papers requestHash is given.
    EXPECT_EQ(judge.promptHash(c, shown), expected);
    // The model-backed judge's input hash is the same, whatever the papers.
    EXPECT_EQ(judge.requestHash(c, shown, {}), expected);
    EXPECT_EQ(judge.requestHash(c, shown, {PaperIndex("k", PaperText{})}), expected);
    EXPECT_EQ(judge.promptHash(c, shown, {}), expected);
    EXPECT_TRUE(judge.runsLocally());

    // Options outside the verdict question leave it alone.
    ModelJudge other = judge;
    other.asksHedges = false;
    other.checksWording = true;
    other.checksNumbers = false;
    other.numbersScope = Scope::evidence;
    other.hedgeVersion = 3;
    other.fallback = RuleJudge(0.9, 0.1, false, false);
    EXPECT_EQ(other.promptHash(c, shown), expected);

    // What is sent changes it.
    auto differs = [&](const std::function<void(ModelJudge&)>& change, std::vector<Candidate> passages) {
        ModelJudge changed = judge;
        change(changed);
        return changed.promptHash(c, passages) != expected;
    };
    // Model names are compared case for case: "llama-3-8B" hashes differently from "llama-3-8b".
    EXPECT_TRUE(differs([](ModelJudge& j) { j.model = std::make_shared<ScriptedModel>("llama-3-8B"); }, shown));
    EXPECT_TRUE(differs([](ModelJudge& j) { j.prompt = Style::paraphraseHedge; }, shown));
    EXPECT_TRUE(differs([](ModelJudge& j) { j.order = Order::reasonFirst; }, shown));
    // Lowering passages to 1 drops the second passage from the user text.
    EXPECT_TRUE(differs([](ModelJudge& j) { j.passages = 1; }, shown));
    // Swapping the passages renumbers them, and moving one to another page changes its "(page N)"
    // label, so both change the text that is hashed.
    EXPECT_TRUE(differs([](ModelJudge&) {}, {shown[1], shown[0]}));
    auto movedPage = shown;
    movedPage[1].paragraph.page = 3;
    EXPECT_TRUE(differs([](ModelJudge&) {}, movedPage));
    // Fields the question does not show do not.
    auto rescored = shown;
    // Neither score nor key appears in the question's text.
    rescored[0].score = 99;
    rescored[0].key = "other";
    EXPECT_FALSE(differs([](ModelJudge&) {}, rescored));

    // Nothing shown, nothing sent.
    EXPECT_EQ(judge.promptHash(c, {}), std::nullopt);
    ModelJudge none = judge;
    none.passages = 0;
    EXPECT_EQ(none.requestHash(c, shown, {}), std::nullopt);
}

TEST(ModelJudgePrompts, EngineAndMethodNameEveryOption) {
    struct Case {
        const char* what;
        std::function<void(ModelJudge&)> change;
        const char* engine;
        std::int64_t rules;
        const char* prompt;
    };
    // Each row gives a change to the standard judge, the expected engine string, the rules count
    // of its method and the prompt label. The first row shows the standard suffixes, and there is
    // no passages suffix at the standard count.
    const Case cases[] = {
        {"the run's configuration", [](ModelJudge&) {}, "model:M+numbers-shown+hedges+hedge-question-1+paraphrase", 3,
         "paraphrase-1/verdict-first+hedge-1"},
        {"five passages, reason first",
         [](ModelJudge& j) {
             j.passages = 5;
             j.order = Order::reasonFirst;
         },
         "model:M+numbers-shown+hedges+hedge-question-1+paraphrase+passages-5+reason-first", 3,
         "paraphrase-1/reason-first+hedge-1"},
        {"numbers off: no scope suffix",
         [](ModelJudge& j) {
             j.checksNumbers = false;
             // With checksNumbers off no numbers suffix appears, whatever the scope.
             j.numbersScope = Scope::shown;
         },
         "model:M+hedges+hedge-question-1+paraphrase", 3, "paraphrase-1/verdict-first+hedge-1"},
        {"numbers near the evidence", [](ModelJudge& j) { j.numbersScope = Scope::evidence; },
         "model:M+numbers+hedges+hedge-question-1+paraphrase", 3, "paraphrase-1/verdict-first+hedge-1"},
        {"everything on, strict, no passages",
         [](ModelJudge& j) {
             j.checksWording = true;
             j.hedgeVersion = 3;
             j.prompt = Style::strict;
             // A count of 0 is still named, as passages-0.
             j.passages = 0;
         },
         "model:M+numbers-shown+wording+hedges+hedge-question-3+strict+passages-0", 3,
         "strict-1/verdict-first+hedge-3"},
        {"no hedge checks, no hedge question",
         [](ModelJudge& j) {
             // Turning both hedge options off drops hedges and the hedge question from the engine
             // and +hedge from the prompt label. It also lowers the rules count from 3 to 1.
             j.checksHedges = false;
             j.asksHedges = false;
             j.prompt = Style::paraphraseHedge;
         },
         "model:M+numbers-shown+paraphrase-hedge", 1, "paraphrase-hedge-1/verdict-first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelJudge judge = judgeWith("M");
        c.change(judge);
        EXPECT_EQ(judge.engine(), c.engine);
        const JudgeMethod m = judge.method();
        EXPECT_EQ(m.rules, c.rules);
        // Every row keeps the model "M", so method().model reports the model's name.
        EXPECT_EQ(m.model, std::optional<std::string>("M"));
        EXPECT_EQ(m.prompt, std::optional<std::string>(c.prompt));
    }
}

TEST(ModelJudgePrompts, OptionsComeOnlyFromTheirExactRawValues) {
    // Each option is read only from its lowercase, hyphenated spelling.
    EXPECT_EQ(QuorlatSupport::fromRawValue<Style>("paraphrase-hedge"), Style::paraphraseHedge);
    EXPECT_EQ(QuorlatSupport::fromRawValue<Style>("strict"), Style::strict);
    EXPECT_EQ(QuorlatSupport::fromRawValue<Scope>("evidence"), Scope::evidence);
    EXPECT_EQ(QuorlatSupport::fromRawValue<Order>("reason-first"), Order::reasonFirst);
    // Underscores, another case, a trailing space and the empty string each give nullopt rather
    // than a nearby value.
    for (const char* wrong : {"paraphrase_hedge", "Paraphrase", "STRICT", "paraphrase-hedge ", ""})
        EXPECT_EQ(QuorlatSupport::fromRawValue<Style>(wrong), std::nullopt) << wrong;
    EXPECT_EQ(QuorlatSupport::fromRawValue<Order>("verdict_first"), std::nullopt);
    EXPECT_EQ(QuorlatSupport::fromRawValue<Scope>("Shown"), std::nullopt);
}
