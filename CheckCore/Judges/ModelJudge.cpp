/*
 * Judges whether a manuscript sentence is borne out by passages of a cited paper by asking a text
 * model, then lays rule-based checks over the model's verdict. judge shows the model at most
 * `passages` candidates and sends the verdict question: system prompt, user prompt and answer
 * schema, all taken from compiled-in prompt files. The reply is read by parseAnswer and turned
 * into a Judgment by judgment. A missing model or an unusable reply sends the claim to the
 * RuleJudge fallback instead. When hedge questions are on and the verdict is supported, a second
 * question asks how the paper hedges, and the judgment is rebuilt with that answer.
 */
#include "CheckCore/Judges/ModelJudge.h"

#include <algorithm>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "CheckCore/Judges/FirstJSONObject.h"
#include "CheckCore/Retrieval/ClaimSignals.h"
#include "CheckCore/Retrieval/Hedges.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

// The compiled-in prompt files (generated at build time).
std::string_view modelJudgePromptFile(std::string_view fileName);

namespace {

std::string_view promptFile(std::string_view fileName) { return modelJudgePromptFile(fileName); }

// An absent model gives an empty name, which still goes into engine, method and the prompt hash.
std::string modelName(const std::shared_ptr<TextModel>& model) { return model ? model->name() : std::string(); }

// The numbered passage list: "[n] (page p) text" and a line feed per
// passage.
std::string passageList(const std::vector<Candidate>& passages) {
    std::string out;
    std::int64_t n = 0;
    for (const Candidate& c : passages) {
        out += "[";
        // Passages are numbered from 1, matching the 1-based passage number that judgment reads
        // back from the model's answer.
        out += std::to_string(++n);
        out += "] (page ";
        out += std::to_string(c.paragraph.page);
        out += ") ";
        out += c.paragraph.text;
        out += "\n";
    }
    return out;
}

// The head both questions share: the quoted sentence and the passages.
std::string questionHead(std::string_view sentence, const std::vector<Candidate>& passages) {
    std::string out = "Sentence from the manuscript:\n\"";
    out += sentence;
    out += "\"\n\nPassages from the cited paper:\n";
    out += passageList(passages);
    return out;
}

// The text without white space and line breaks at either end.
std::string_view trimmingWhitespace(std::string_view text) {
    // The length is capped at INT32_MAX because ICU's U8 macros take 32-bit offsets.
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length =
        static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // A malformed sequence gives c < 0 and stops the trim, as does the first non-white-space
        // character; U8_NEXT moves `next` past one whole character, so `begin` only ever passes
        // complete white-space characters.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        // U8_PREV never steps before `begin`, so the two trims cannot cross; text made only of
        // white space ends with end == begin and an empty result.
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    // The search resumes after the inserted text, so replacement text that contains `what` is not
    // matched again; for example "a...b" becomes "a;b".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The pieces of a hedge phrase between its separators ("...", comma,
// semicolon, ideographic comma, fullwidth semicolon, ellipsis), trimmed of
// spaces and tabs, empty ones dropped.
std::vector<std::string> hedgePieces(std::string_view phrase) {
    std::string text(phrase);
    // Three dots, U+2026 and the fullwidth semicolon become ';', and the ideographic comma becomes
    // ',', so the single ASCII split below covers every separator; "may... suggest" splits into
    // "may" and "suggest".
    replaceAll(text, "...", ";");
    replaceAll(text, "\u3001", ",");
    replaceAll(text, "\uFF1B", ";");
    replaceAll(text, "\u2026", ";");
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // i runs one past the end so the last piece is cut at i == size; for example "may, perhaps;"
    // gives "may" and "perhaps", and the trailing empty piece is dropped.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',' && text[i] != ';') continue;
        std::string_view piece = QuorlatSupport::trimmingSpacesAndTabs(std::string_view(text).substr(start, i - start));
        if (!piece.empty()) pieces.emplace_back(piece);
        start = i + 1;
    }
    return pieces;
}

std::vector<std::string> wordsBetweenSpaces(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    // Only the ASCII space splits; runs of spaces produce no empty words, because a word is kept
    // only when i > start.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ') continue;
        if (i > start) words.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    return words;
}

}  // namespace

ModelJudge ModelJudge::standard(std::shared_ptr<TextModel> model) {
    // The standard setup: four passages (the count engine leaves unmarked), the paraphrase prompt,
    // numbers sought in all shown passages, the verdict asked before the reason, and the standard
    // RuleJudge as fallback.
    return ModelJudge(std::move(model), 4, true, false, true, RuleJudge::standard(), PromptStyle::paraphrase,
                      NumbersScope::shown, true, 1, AnswerOrder::verdictFirst);
}

std::string ModelJudge::engine() const {
    // The engine name lists each enabled check and the prompt style; the passage count is added
    // only when it differs from 4, and the answer order only when it is reasonFirst.
    std::string out = "model:" + modelName(model);
    if (checksNumbers) {
        out += "+numbers";
        if (numbersScope == NumbersScope::shown) out += "-shown";
    }
    if (checksWording) out += "+wording";
    if (checksHedges) out += "+hedges";
    if (asksHedges) out += "+hedge-question-" + std::to_string(hedgeVersion);
    out += "+";
    out += QuorlatSupport::rawValue(prompt);
    if (passages != 4) out += "+passages-" + std::to_string(passages);
    if (order == AnswerOrder::reasonFirst) {
        out += "+";
        out += QuorlatSupport::rawValue(order);
    }
    return out;
}

JudgeMethod ModelJudge::method() const {
    JudgeMethod m;
    // The rule-set version is recorded only when the hedge rules run; otherwise 1 is recorded.
    m.rules = checksHedges ? RuleSet::version : 1;
    m.model = modelName(model);
    // The prompt id joins the prompt style, "-1/" and the answer order, plus the hedge question
    // version when that question is asked.
    std::string id(QuorlatSupport::rawValue(prompt));
    id += "-1/";
    id += QuorlatSupport::rawValue(order);
    if (asksHedges) id += "+hedge-" + std::to_string(hedgeVersion);
    m.prompt = std::move(id);
    return m;
}

std::vector<Candidate> ModelJudge::shown(const std::vector<Candidate>& candidates) const {
    // Takes the first `passages` candidates in the order given; zero or a negative count shows
    // none, and the count is capped at INT32_MAX. For example, 4 with 2 candidates shows 2.
    const std::size_t count =
        passages <= 0 ? 0
                      : std::min(candidates.size(), static_cast<std::size_t>(std::min<std::int64_t>(
                                                        passages, std::numeric_limits<std::int32_t>::max())));
    return std::vector<Candidate>(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count));
}

// Prompt texts

std::string_view ModelJudge::systemPrompt() { return promptFile("verdict-system.txt"); }
std::string_view ModelJudge::hedgeSystemPrompt() { return promptFile("hedge-system.txt"); }
std::string_view ModelJudge::hedgeSchema() { return promptFile("hedge-schema.json"); }
std::string_view ModelJudge::hedgeQuoteSchema() { return promptFile("hedge-quote-schema.json"); }

std::string ModelJudge::instructions(PromptStyle style) {
    // The leading line feed puts the instructions on their own line after the passage list.
    std::string out = "\n";
    switch (style) {
        case PromptStyle::strict: out += promptFile("strict-instructions.txt"); break;
        case PromptStyle::paraphrase:
            out += promptFile("paraphrase-instructions-head.txt");
            out += promptFile("paraphrase-instructions-tail.txt");
            break;
        // The hedge variant is the paraphrase text with the hedge clause placed between its head
        // and tail.
        case PromptStyle::paraphraseHedge:
            out += promptFile("paraphrase-instructions-head.txt");
            out += promptFile("paraphrase-hedge-clause.txt");
            out += promptFile("paraphrase-instructions-tail.txt");
            break;
    }
    return out;
}

std::string ModelJudge::userPrompt(std::string_view sentence, const std::vector<Candidate>& passages,
                                   PromptStyle style) {
    return questionHead(sentence, passages) + instructions(style);
}

std::string ModelJudge::answerSchema(AnswerOrder order) {
    const std::string_view verdict = promptFile("answer-verdict-property.json");
    const std::string_view passage = promptFile("answer-passage-property.json");
    const std::string_view reason = promptFile("answer-reason-property.json");
    // The verdict and reason properties swap places with the order, while the passage always stays
    // in the middle; `required` lists the same order, so the model writes either the verdict or
    // the reason first.
    const bool verdictFirst = order == AnswerOrder::verdictFirst;
    const std::string_view first = verdictFirst ? verdict : reason;
    const std::string_view last = verdictFirst ? reason : verdict;
    std::string out = R"({"type":"object","properties":{)";
    out += first;
    out += ",";
    out += passage;
    out += ",";
    out += last;
    out += verdictFirst ? R"(},"required":["verdict","passage","reason"],"additionalProperties":false})"
                        : R"(},"required":["reason","passage","verdict"],"additionalProperties":false})";
    return out;
}

// Only the shown passages enter the question, so candidates past the limit reach neither the model
// nor the hash.
ModelJudge::Question ModelJudge::verdictPrompt(const Claim& claim, const std::vector<Candidate>& candidates) const {
    return Question{std::string(systemPrompt()), userPrompt(claim.text, shown(candidates), prompt),
                    answerSchema(order)};
}

ModelJudge::Question ModelJudge::hedgePrompt(const Claim& claim, const std::vector<Candidate>& candidates) const {
    // Hedge version 2 and above use the quote instructions and quote schema; version 1 uses the
    // plain ones.
    const bool quotes = hedgeVersion >= 2;
    std::string user = questionHead(claim.text, shown(candidates));
    // passageList ends each passage with a line feed, so this one leaves a blank line before the
    // hedge instructions.
    user += "\n";
    user += promptFile(quotes ? "hedge-quote-instructions.txt" : "hedge-instructions.txt");
    return Question{std::string(hedgeSystemPrompt()), std::move(user),
                    std::string(quotes ? hedgeQuoteSchema() : hedgeSchema())};
}

std::optional<std::string> ModelJudge::promptHash(const Claim& claim, const std::vector<Candidate>& candidates) const {
    // With no passage to show there is no question and so no hash; judge then returns notFound
    // without calling the model.
    if (shown(candidates).empty()) return std::nullopt;
    const Question q = verdictPrompt(claim, candidates);
    // The model name, system prompt, user prompt and schema are joined with NUL bytes between the
    // four parts, and the result reads "sha256:" followed by the hex digest.
    std::string joined = modelName(model);
    joined += '\0';
    joined += q.system;
    joined += '\0';
    joined += q.user;
    joined += '\0';
    joined += q.schema;
    return "sha256:" + SHA256Digest::hex(joined);
}

std::optional<std::string> ModelJudge::promptHash(const Claim& claim, const std::vector<Candidate>& candidates,
                                                  const std::vector<PaperIndex>&) const {
    // The papers do not enter the question, so this hash ignores them and equals the plain
    // promptHash.
    return promptHash(claim, candidates);
}

std::optional<std::string> ModelJudge::requestHash(const Claim& claim, const std::vector<Candidate>& candidates,
                                                   const std::vector<PaperIndex>&) const {
    // The request hash is the same value as the prompt hash.
    return promptHash(claim, candidates);
}

// Judging

Judgment ModelJudge::judge(const Claim& claim, const std::vector<Candidate>& candidates,
                           const std::vector<PaperIndex>& papers, std::stop_token stop) {
    // Without an earlier answer, the model is asked afresh.
    return judge(claim, candidates, papers, std::nullopt, stop);
}

Judgment ModelJudge::judge(const Claim& claim, const std::vector<Candidate>& candidates,
                           const std::vector<PaperIndex>& papers, const std::optional<ModelAnswer>& earlier,
                           std::stop_token stop) {
    const std::vector<Candidate> passagesShown = shown(candidates);
    // With nothing to show, the verdict is notFound with lowOverlap and confidence 0.5. It is
    // reached without the model or the fallback, and it has no input hash.
    if (passagesShown.empty()) {
        Judgment j;
        j.verdict = Verdict::notFound;
        j.issues = {Issue::lowOverlap};
        j.confidence = 0.5;
        j.engine = engine();
        j.method = method();
        j.reused = false;
        return j;
    }
    // The hash covers the verdict question only, not the hedge question, and it is stored whether
    // the answer is reused or new.
    const std::optional<std::string> hash = promptHash(claim, candidates);

    ModelAnswer answer;
    if (earlier) {
        // An earlier answer is used as it is, without calling the model; j.reused is set to true
        // below.
        answer = *earlier;
    } else {
        // No model, or no usable answer below, sends the claim to the rule fallback; that judgment
        // is returned as is, with no input hash set here.
        if (!model) return fallbackJudgment(claim, candidates, papers, stop);
        std::optional<ModelAnswer> parsed;
        try {
            const Question q = verdictPrompt(claim, candidates);
            // Any exception from generate or parseAnswer is caught, and the same fallback follows
            // as for a reply parseAnswer cannot read; the fallback gets the same stop token.
            parsed = parseAnswer(model->generate(q.system, q.user, q.schema, verdictTokens, stop));
        } catch (...) {
            // Any failure of the model is the absence of an answer.
        }
        if (!parsed) return fallbackJudgment(claim, candidates, papers, stop);
        answer = std::move(*parsed);
    }

    // The first judgment always lays the rules over the answer, using any hedge answer the earlier
    // answer already carries.
    Judgment j = judgment(answer, claim, passagesShown, true);

    // The hedge question is asked only for a supported verdict whose answer has no hedge answer
    // yet, so an earlier answer that already holds one is not asked again.
    if (asksHedges && j.verdict == Verdict::supported && !answer.hedge && model) {
        const Question q = hedgePrompt(claim, candidates);
        std::optional<std::string> reply;
        try {
            reply = model->generate(q.system, q.user, q.schema, hedgeTokens(), stop);
        } catch (...) {
            // The first judgment stands, and the answer stays without a hedge
            // answer, so that a later run asks again; a requested stop ends
            // the judging as it does everywhere else.
            QuorlatSupport::throwIfCancelled(stop);
        }
        if (reply) {
            // A reply that does not parse is stored as an empty, unhedged hedge answer with no
            // tentative flag, so the question is not repeated; modelHedge yields nothing for it
            // because the phrase is empty.
            answer.hedge = parseHedgeAnswer(*reply).value_or(HedgeAnswer{"", false, std::nullopt});
            // The judgment is rebuilt from the start because the hedge answer can turn a supported
            // verdict into needsReview.
            j = judgment(answer, claim, passagesShown, true);
        }
    }

    j.inputHash = hash;
    // reused tells only whether the verdict answer came from `earlier`, even when a hedge question
    // was asked in this run.
    j.reused = earlier.has_value();
    return j;
}

Judgment ModelJudge::fallbackJudgment(const Claim& claim, const std::vector<Candidate>& candidates,
                                      const std::vector<PaperIndex>& papers, std::stop_token stop) {
    // The rule judge gets the full candidate list, not only the shown passages.
    Judgment j = fallback.judge(claim, candidates, papers, stop);
    j.engine = engine() + "(fallback)";
    return j;
}

Judgment ModelJudge::judgment(const ModelAnswer& answer, const Claim& claim, const std::vector<Candidate>& shown,
                              bool overlaysRules) const {
    Judgment j;
    if (shown.empty()) return j;  // callers never ask without a passage

    // The model's passage number is 1-based; zero, a negative number or one past the shown count
    // falls back to the first shown passage. For example, 3 with two shown passages picks passage
    // 1.
    const bool inRange = answer.passage >= 1 && static_cast<std::uint64_t>(answer.passage) <= shown.size();
    const Candidate& evidence = inRange ? shown[static_cast<std::size_t>(answer.passage - 1)] : shown.front();

    Verdict verdict;
    std::vector<Issue> issues;
    // Only the exact texts "supported" and "partial" are recognised; any other text, "Supported"
    // included, counts as no support.
    if (answer.verdict == "supported") {
        verdict = Verdict::supported;
        issues.push_back(Issue::modelSupports);
    } else if (answer.verdict == "partial") {
        verdict = Verdict::needsReview;
        issues.push_back(Issue::modelPartial);
    } else {
        verdict = Verdict::notFound;
        issues.push_back(Issue::modelNoSupport);
    }

    std::vector<NumberMention> missing;
    // In the shown scope the claim's numbers are sought in all shown passages. Otherwise the
    // evidence passage is searched first, then the rest in order, without repeating it.
    if (numbersScope == NumbersScope::shown) {
        missing = ClaimSignals::missingNumbersInPassages(claim.text, shown);
    } else {
        std::vector<Candidate> nearEvidence{evidence};
        for (const Candidate& c : shown)
            if (!(c == evidence)) nearEvidence.push_back(c);
        missing = ClaimSignals::missingNumbers(claim.text, nearEvidence);
    }
    // These overlays only lower a supported verdict to needsReview and never raise one; each adds
    // its own issue after the model's issue.
    if (overlaysRules && verdict == Verdict::supported && checksNumbers && !missing.empty()) {
        issues.push_back(Issue::numberMismatch);
        verdict = Verdict::needsReview;
    }

    // Wording is compared with the evidence passage alone, whatever the numbers scope.
    std::vector<std::string> wording = ClaimSignals::strongerWording(claim.text, evidence.paragraph.text);
    if (overlaysRules && verdict == Verdict::supported && checksWording && !wording.empty()) {
        issues.push_back(Issue::strongerWording);
        verdict = Verdict::needsReview;
    }

    std::optional<HedgeSignal> hedge;
    // The rule hedge check comes first. The model's hedge answer is read only when the rules found
    // none, the verdict is still supported and hedge questions are on; version 3 ignores the
    // paper's tentative flag.
    if (checksHedges) hedge = Hedges::signal(claim.text, evidence.paragraph.text);
    if (!hedge && verdict == Verdict::supported && asksHedges && answer.hedge)
        hedge = modelHedge(*answer.hedge, claim.text, shown, hedgeVersion == 3);
    // Unlike the other overlays, a hedge also marks a partial verdict: needsReview stays
    // needsReview and gains hedgeRemoved.
    if (overlaysRules && hedge && verdict != Verdict::notFound) {
        issues.push_back(Issue::hedgeRemoved);
        verdict = Verdict::needsReview;
    }

    JudgmentSignals signals;
    // Missing numbers and stronger wording reach the signals only for checks that are on, while
    // any hedge found is always kept; an empty signal set is left out.
    if (checksNumbers)
        for (const NumberMention& m : missing) signals.missingNumbers.push_back(m.raw);
    if (checksWording) signals.strongerWording = std::move(wording);
    signals.hedge = std::move(hedge);
    if (!signals.isEmpty()) j.signals = std::move(signals);

    j.verdict = verdict;
    j.issues = std::move(issues);
    j.evidence = evidence;
    // Confidence is 0.4 for needsReview and 0.7 for supported or notFound.
    j.confidence = verdict == Verdict::needsReview ? 0.4 : 0.7;
    j.engine = engine();
    j.method = method();
    j.modelAnswer = answer;
    j.reused = false;
    return j;
}

// Reading replies

std::optional<ModelAnswer> ModelJudge::parseAnswer(std::string_view reply) {
    // Only the first JSON object in the reply is read, so text around it is tolerated. A string
    // verdict is the only requirement; passage and reason keep their defaults when they are
    // missing or of the wrong type.
    const std::optional<QuorlatSupport::Json> object = firstJSONObject(reply);
    if (!object) return std::nullopt;
    const auto verdict = object->find("verdict");
    if (verdict == object->end() || !verdict->is_string()) return std::nullopt;
    ModelAnswer answer;
    answer.verdict = verdict->get<std::string>();
    const auto passage = object->find("passage");
    if (passage != object->end()) {
        // An integer the answer can hold; anything else (a fraction, a
        // number beyond 64 bits, a text) is no passage.
        if (passage->is_number_unsigned()) {
            // An unsigned value above INT64_MAX is dropped, not wrapped into a negative index.
            const auto u = passage->get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                answer.passage = static_cast<std::int64_t>(u);
        } else if (passage->is_number_integer()) {
            answer.passage = passage->get<std::int64_t>();
        }
    }
    const auto reason = object->find("reason");
    if (reason != object->end() && reason->is_string()) answer.reason = reason->get<std::string>();
    return answer;
}

std::optional<HedgeAnswer> ModelJudge::parseHedgeAnswer(std::string_view reply) {
    // sentence_hedged must be a boolean. The quote form, paper_quote with a boolean
    // paper_tentative, is tried first, then a paper_hedge string with no tentative flag; if
    // neither is present, the answer is nullopt.
    const std::optional<QuorlatSupport::Json> object = firstJSONObject(reply);
    if (!object) return std::nullopt;
    const auto sentenceHedged = object->find("sentence_hedged");
    if (sentenceHedged == object->end() || !sentenceHedged->is_boolean()) return std::nullopt;
    const bool hedged = sentenceHedged->get<bool>();
    const auto quote = object->find("paper_quote");
    const auto tentative = object->find("paper_tentative");
    if (quote != object->end() && quote->is_string() && tentative != object->end() && tentative->is_boolean())
        return HedgeAnswer{quote->get<std::string>(), hedged, tentative->get<bool>()};
    const auto hedge = object->find("paper_hedge");
    if (hedge != object->end() && hedge->is_string())
        return HedgeAnswer{hedge->get<std::string>(), hedged, std::nullopt};
    return std::nullopt;
}

std::optional<HedgeSignal> ModelJudge::modelHedge(const HedgeAnswer& answer, std::string_view claim,
                                                  const std::vector<Candidate>& shown, bool ignoresTentative) {
    // Nothing is signalled when the model quoted no phrase, says the sentence itself hedges, or
    // says the paper is not tentative (unless ignoresTentative), or when the rules already find
    // the claim hedged. An unknown tentative flag does not block.
    const std::string_view phrase = trimmingWhitespace(answer.paperHedge);
    if (phrase.empty() || answer.sentenceHedged) return std::nullopt;
    if (!ignoresTentative && answer.paperTentative == false) return std::nullopt;
    if (Hedges::isHedged(claim)) return std::nullopt;

    std::vector<std::string> passageLines;
    passageLines.reserve(shown.size());
    // Each shown passage is turned into a token line once, for the substring tests below.
    for (const Candidate& c : shown) passageLines.push_back(Hedges::tokenLine(c.paragraph.text));

    for (const std::string& piece : hedgePieces(phrase)) {
        // Only pieces the hedge rules call tentative are tried, each as written and, when it has
        // two or more words, also without its first word; "we suggest that" also tries "suggest
        // that".
        if (!Hedges::isTentative(piece)) continue;
        std::vector<std::string> variants{piece};
        const std::vector<std::string> words = wordsBetweenSpaces(piece);
        if (words.size() >= 2) {
            std::string rest = words[1];
            for (std::size_t i = 2; i < words.size(); ++i) rest += " " + words[i];
            variants.push_back(std::move(rest));
        }
        for (const std::string& variant : variants) {
            const std::vector<std::string> tokens = Tokenizer::words(variant);
            if (tokens.empty()) continue;
            // A variant counts when the hedge rules find it hedged or when it contains the token
            // "can" or "arguably".
            const bool hedged = Hedges::isHedged(variant) ||
                                std::find(tokens.begin(), tokens.end(), "can") != tokens.end() ||
                                std::find(tokens.begin(), tokens.end(), "arguably") != tokens.end();
            if (!hedged) continue;
            const std::string line = Hedges::tokenLine(variant);
            for (const std::string& passage : passageLines) {
                // The variant's token line must occur inside some shown passage's token line, so a
                // phrase absent from the passages gives no signal; the first match returns.
                if (passage.find(line) == std::string::npos) continue;
                HedgeSignal signal;
                signal.kinds = Hedges::kinds(variant);
                signal.evidenceTerms = Hedges::terms(variant);
                // When the hedge rules find no terms in the variant, the variant itself stands as
                // the evidence term.
                if (signal.evidenceTerms.empty()) signal.evidenceTerms = {variant};
                signal.foundBy = "model";
                return signal;
            }
        }
    }
    return std::nullopt;
}

}  // namespace CheckCore
