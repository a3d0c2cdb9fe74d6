/*
 * Judges whether a manuscript claim is backed by its cited papers, by asking a model about the
 * full papers as numbered paragraphs. request numbers each unique paper, labelling them A, B and
 * so on when there are several, builds the prompt and body and hashes the body. calls turns that
 * request into token estimates. judge either reuses an earlier ModelAnswer or sends the body, then
 * reads the JSON answer into a verdict plus (paper, paragraph) picks. The picks are mapped back to
 * passages as Candidates and passed through a rule-only ModelJudge. A send failure, a reply that
 * stopped without answering or an answer that cannot be read goes to the fallback judge.
 */
#include "CheckCore/Judges/OwnKeyJudge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <unicode/uchar.h>

#include "CheckCore/Judges/FirstJSONObject.h"
#include "CheckCore/Judges/ModelJudge.h"
#include "CheckCore/Judges/TokenEstimate.h"
#include "CheckCore/Text/Numbers.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/UTF8.h"

namespace CheckCore {

// The compiled-in prompt files (generated at build time).
std::string_view modelJudgePromptFile(std::string_view fileName);

namespace {

// Marks paragraph numbers in the paper text. Unlabelled papers use "[¶3]", and labelled ones use
// "[B¶3]".
constexpr std::string_view pilcrow = "\u00B6";

// Appended after the page number in each paragraph line; body paragraphs get no suffix.
const char* kindSuffix(Paragraph::Kind kind) {
    switch (kind) {
        case Paragraph::Kind::body: return "";
        case Paragraph::Kind::heading: return ", heading";
        case Paragraph::Kind::caption: return ", caption";
        case Paragraph::Kind::footnote: return ", footnote";
        case Paragraph::Kind::table: return ", table";
        case Paragraph::Kind::reference: return ", reference";
        case Paragraph::Kind::other: return ", other";
        case Paragraph::Kind::highlight: return ", highlight";  // never numbered
    }
    return "";
}

// A verdict word as the answers may write it; none for anything else.
std::optional<std::string> verdictWord(const std::string& word) {
    // not_supported is accepted as a synonym for not_found. Any other word, including a different
    // letter case, is rejected.
    const std::string v = word == "not_supported" ? "not_found" : word;
    if (v == "supported" || v == "partial" || v == "not_found") return v;
    return std::nullopt;
}

std::optional<std::string> verdictOf(const QuorlatSupport::Json& object) {
    const auto it = object.find("verdict");
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return verdictWord(it->get<std::string>());
}

std::optional<std::string> reasonOf(const QuorlatSupport::Json& object) {
    const auto it = object.find("reason");
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A decimal integer: an optional sign, ASCII digits and nothing else,
// within the 64-bit range.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // An empty text or a lone sign is refused.
    if (i == text.size()) return std::nullopt;
    // Accumulated negatively, so that the smallest value fits.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Refuses a digit that would carry the negative accumulator below the 64-bit minimum,
        // before computing it.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" without a minus sign
        // is refused.
        if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

// The text with the scalars that `trimmed` accepts cut from both ends.
template <typename Predicate>
std::string_view trimScalars(std::string_view text, Predicate trimmed) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 1;
        const char32_t c = QuorlatSupport::UTF8::scalarAt(text.data(), text.size(), begin, length);
        if (!trimmed(c)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Walks back over continuation bytes to the first byte of the last scalar.
        std::size_t start = end - 1;
        while (start > begin && QuorlatSupport::UTF8::isContinuation(static_cast<unsigned char>(text[start]))) --start;
        std::size_t length = 1;
        const char32_t c = QuorlatSupport::UTF8::scalarAt(text.data(), text.size(), start, length);
        if (start + length != end) break;  // a malformed tail is kept
        if (!trimmed(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// A paragraph number from an answer's JSON value; text is first trimmed of
// the scalars `trimmed` accepts.
template <typename Predicate>
std::optional<std::int64_t> paragraphNumber(const QuorlatSupport::Json& value, Predicate trimmed) {
    // Integers are taken as they are, unsigned ones only up to the int64 maximum. Other numbers
    // are truncated toward zero (3.9 gives 3) and must lie within ±9.2e18 so the cast is defined;
    // NaN fails that test.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number()) {
        const double d = std::trunc(value.get<double>());
        if (!(d >= -9.2e18 && d <= 9.2e18)) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    // Strings are trimmed, then must be a plain decimal integer. For example, "¶ 12" trimmed with
    // isPilcrowOrSpace gives 12.
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        return decimalInteger(trimScalars(text, trimmed));
    }
    return std::nullopt;
}

bool isPilcrowOrSpace(char32_t c) { return c == 0xB6 || c == U' '; }
// Also trims letters, so a paragraph field written as "B¶12" still reads as 12.
bool isLetterPilcrowOrSpace(char32_t c) { return isPilcrowOrSpace(c) || u_isalpha(static_cast<UChar32>(c)); }
// Tests the Unicode number categories. Non-ASCII digits can therefore form the run, but
// decimalInteger then refuses it.
bool isNumberScalar(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }
bool isInlineSpace(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

// A pick from a text element of a multi-paper answer ("A3", "B¶12").
std::optional<OwnKeyJudge::Pick> pickFromText(std::string_view text, const std::vector<std::string>& labels) {
    // The label is the run of leading ASCII letters, and the number is the first run of number
    // scalars anywhere in the text. With labels A and B, "B¶12" gives label "B", number 12 and
    // Pick{1, 12}.
    std::size_t i = 0;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) ++i;
    const std::string_view label = text.substr(0, i);
    std::size_t start = std::string_view::npos, end = 0;
    for (std::size_t j = 0; j < text.size();) {
        std::size_t length = 1;
        const char32_t c = QuorlatSupport::UTF8::scalarAt(text.data(), text.size(), j, length);
        if (isNumberScalar(c)) {
            if (start == std::string_view::npos) start = j;
            end = j + length;
        } else if (start != std::string_view::npos) {
            break;
        }
        j += length;
    }
    if (start == std::string_view::npos) return std::nullopt;
    const auto number = decimalInteger(text.substr(start, end - start));
    if (!number) return std::nullopt;
    const auto position = OwnKeyJudge::paperPosition(label, labels);
    if (!position) return std::nullopt;
    return OwnKeyJudge::Pick{*position, *number};
}

// Drops duplicate picks and keeps them in first-seen order.
void addPick(std::vector<OwnKeyJudge::Pick>& picks, OwnKeyJudge::Pick pick) {
    if (std::find(picks.begin(), picks.end(), pick) == picks.end()) picks.push_back(pick);
}

}  // namespace

// --- Requests ---

std::string_view OwnKeyJudge::singlePaperSystem() { return modelJudgePromptFile("whole-paper-system.txt"); }
std::string_view OwnKeyJudge::singlePaperSchema() { return modelJudgePromptFile("whole-paper-schema.json"); }
std::string_view OwnKeyJudge::multiPaperSystem() { return modelJudgePromptFile("whole-paper-multi-system.txt"); }
std::string_view OwnKeyJudge::multiPaperSchema() { return modelJudgePromptFile("whole-paper-multi-schema.json"); }

// Numbers the passages that are not highlights from 1 upward. passages records each numbered
// passage's index, so that an answer's number maps back to index.passages(). A "##" line is
// written whenever a new non-empty section begins. For example, the third numbered passage, a
// caption on page 4 of paper B, is written "[B¶3] (p. 4, caption) …".
OwnKeyJudge::NumberedPaper::NumberedPaper(const PaperIndex& index, std::optional<std::string> paperLabel)
    : key(index.key()), label(std::move(paperLabel)) {
    text = label ? "Paper " + *label +
                       ": full text as numbered paragraphs in reading order (the reference list is left out):\n"
                 : std::string(
                       "Full text of the cited paper, as numbered paragraphs in reading order (the reference "
                       "list is left out):\n");
    const std::string marker = label.value_or("") + std::string(pilcrow);
    std::optional<std::string> lastSection;
    const std::vector<Paragraph>& all = index.passages();
    for (std::size_t p = 0; p < all.size(); ++p) {
        const Paragraph& passage = all[p];
        if (passage.kind == Paragraph::Kind::highlight) continue;
        // An absent or empty section does not reset lastSection. A section that resumes after
        // unsectioned passages therefore gets no repeated heading.
        if (passage.section && !passage.section->empty() && passage.section != lastSection) {
            text += "\n## " + *passage.section + "\n";
            lastSection = passage.section;
        }
        passages.push_back(static_cast<std::int64_t>(p));
        text += "\n[" + marker + std::to_string(passages.size()) + "] (p. " + std::to_string(passage.page) +
                kindSuffix(passage.kind) + ") " + passage.text + "\n";
    }
}

// Uses base-26 letters with no zero: 0 gives A, 25 gives Z, 26 gives AA and 27 gives AB.
std::string OwnKeyJudge::paperLabel(std::size_t position) {
    std::string label;
    for (std::size_t n = position + 1; n > 0; n = (n - 1) / 26)
        label.insert(label.begin(), static_cast<char>('A' + (n - 1) % 26));
    return label;
}

std::string OwnKeyJudge::question(std::string_view sentence, std::int64_t cited) {
    std::string q = "Sentence from the manuscript:\n\"" + std::string(sentence) + "\"";
    // The single-paper question mentions the count only when the claim cites two or more papers.
    if (cited >= 2) q += "\n\nThe sentence cites " + std::to_string(cited) + " papers; this is one of them.";
    return q;
}

std::string OwnKeyJudge::question(std::string_view sentence, std::int64_t cited, std::int64_t shown) {
    std::string q = "Sentence from the manuscript:\n\"" + std::string(sentence) + "\"";
    // The multi-paper question mentions the counts only when fewer papers are shown than are
    // cited.
    if (shown < cited)
        q += "\n\nThe sentence cites " + std::to_string(cited) + " papers; you see " + std::to_string(shown) +
             " of them.";
    return q;
}

OwnKeyPrompt OwnKeyJudge::singlePaperPrompt(const NumberedPaper& paper, const Claim& claim, std::int64_t cited) {
    return OwnKeyPrompt::about(std::string(singlePaperSystem()), paper.text, question(claim.text, cited),
                               std::string(singlePaperSchema()));
}

OwnKeyPrompt OwnKeyJudge::multiPaperPrompt(const std::vector<NumberedPaper>& papers, const Claim& claim,
                                           std::int64_t cited) {
    OwnKeyPrompt prompt;
    prompt.system = std::string(multiPaperSystem());
    for (const NumberedPaper& p : papers) prompt.papers.push_back(p.text);
    prompt.question = question(claim.text, cited, static_cast<std::int64_t>(papers.size()));
    prompt.schema = std::string(multiPaperSchema());
    return prompt;
}

// Keeps the first index seen for each key, in input order.
std::vector<PaperIndex> OwnKeyJudge::uniquePapers(const std::vector<PaperIndex>& papers) {
    std::vector<PaperIndex> unique;
    std::set<std::string> seen;
    for (const PaperIndex& p : papers)
        if (seen.insert(p.key()).second) unique.push_back(p);
    return unique;
}

std::optional<OwnKeyJudge::Request> OwnKeyJudge::request(const Claim& claim,
                                                         const std::vector<PaperIndex>& papers) const {
    Request r;
    r.indexes = uniquePapers(papers);
    if (r.indexes.empty()) return std::nullopt;
    const std::vector<std::string> keys = claim.keys();
    // cited is the larger of the claim's distinct keys and the papers found, so it is never below
    // the number of papers shown.
    const std::int64_t cited =
        std::max<std::int64_t>(static_cast<std::int64_t>(std::set(keys.begin(), keys.end()).size()),
                               static_cast<std::int64_t>(r.indexes.size()));
    // A single paper uses the single-paper prompt with no label; two or more papers get letter
    // labels.
    if (r.indexes.size() == 1) {
        r.papers.emplace_back(r.indexes.front());
        r.prompt = singlePaperPrompt(r.papers.front(), claim, cited);
    } else {
        for (std::size_t i = 0; i < r.indexes.size(); ++i) r.papers.emplace_back(r.indexes[i], paperLabel(i));
        r.prompt = multiPaperPrompt(r.papers, claim, cited);
    }
    r.body = dialect->body(r.prompt);
    // This body hash is what requestHash returns and what the judgment stores as inputHash.
    r.hash = OwnKeyBody::hash(r.body);
    return r;
}

std::vector<OwnKeyCall> OwnKeyJudge::calls(const Claim& claim, const std::vector<PaperIndex>& papers) const {
    const std::optional<Request> r = request(claim, papers);
    if (!r) return {};
    // Each paper's text adds 20 tokens and the question adds 10, both to the expected count and to
    // the scaled part of the bound. The byte part of each bound is kept as estimated.
    std::int64_t prefixTokens = 0;
    TokenEstimate::Bound prefixBound;
    const auto addPrefix = [&](std::string_view text, std::int64_t extra) {
        const TokenEstimate::Result e = TokenEstimate::bound(text);
        prefixTokens += e.tokens + extra;
        prefixBound += TokenEstimate::Bound{e.bound.scaled + extra, e.bound.bytes};
    };
    addPrefix(r->prompt.system, 0);
    addPrefix(r->prompt.schema, 0);
    std::string paperKeys;
    for (const NumberedPaper& p : r->papers) {
        addPrefix(p.text, 20);
        // The keys are joined with " + " to form the call's paper key, so the estimate groups
        // calls that cover the same set of papers.
        if (!paperKeys.empty()) paperKeys += " + ";
        paperKeys += p.key;
    }
    const TokenEstimate::Result q = TokenEstimate::bound(r->prompt.question);
    return {OwnKeyCall(paperKeys, r->body, r->hash, prefixTokens, q.tokens + 10,
                       static_cast<std::int64_t>(r->papers.size()), prefixBound,
                       TokenEstimate::Bound{q.bound.scaled + 10, q.bound.bytes})};
}

std::string OwnKeyJudge::engine() const {
    std::string e = "model:" + dialect->provider() + "/" + dialect->model();
    if (const auto effort = dialect->effortLevel()) e += "+effort-" + *effort;
    // The rule overlays appear in the engine name only when overlaysRules is set.
    if (overlaysRules) {
        if (checksNumbers) e += "+numbers-chosen";
        if (checksWording) e += "+wording";
        if (checksHedges) e += "+hedges";
    }
    return e + "+whole-paper";
}

JudgeMethod OwnKeyJudge::method() const {
    JudgeMethod m;
    m.rules = checksHedges ? 3 : 1;
    m.model = dialect->provider() + "/" + dialect->model();
    std::string prompt = "whole-paper-" + std::to_string(promptVersion);
    if (const auto effort = dialect->effortLevel()) prompt += "/effort-" + *effort;
    m.prompt = prompt;
    return m;
}

std::optional<std::string> OwnKeyJudge::requestHash(const Claim& claim, const std::vector<Candidate>&,
                                                    const std::vector<PaperIndex>& papers) const {
    const auto r = request(claim, papers);
    if (!r) return std::nullopt;
    return r->hash;
}

// --- Judging ---

Judgment OwnKeyJudge::judge(const Claim& claim, const std::vector<Candidate>& candidates,
                            const std::vector<PaperIndex>& papers, std::stop_token stop) {
    return judge(claim, candidates, papers, std::nullopt, stop);
}

Judgment OwnKeyJudge::judge(const Claim& claim, const std::vector<Candidate>& candidates,
                            const std::vector<PaperIndex>& papers, const std::optional<ModelAnswer>& earlier,
                            std::stop_token stop) {
    const std::optional<Request> r = request(claim, papers);
    // With no paper to show, the result is notFound with a low-overlap issue at confidence 0.5,
    // and no model is called.
    if (!r) {
        Judgment j;
        j.verdict = Verdict::notFound;
        j.issues = {Issue::lowOverlap};
        j.confidence = 0.5;
        j.engine = engine();
        j.method = method();
        return j;
    }
    // A stored answer is reused without sending only if it fits this request's shape; reading
    // returns none otherwise, and the request is sent.
    if (earlier)
        if (const auto reused = reading(*earlier, *r)) return judgment(*reused, *r, claim, candidates, true);

    OwnKeyReply reply;
    try {
        // Cancelled is rethrown before the catch-all, so a stop is never turned into a fallback
        // judgment.
        reply = transport->send(r->body, stop);
    } catch (const QuorlatSupport::Cancelled&) {
        throw;
    } catch (const OwnKeyError& e) {
        return fallbackJudgment(e.code(), claim, candidates, papers, stop);
    } catch (...) {
        return fallbackJudgment("error", claim, candidates, papers, stop);
    }
    if (reply.stop != OwnKeyReply::Stop::answered)
        return fallbackJudgment(unjudgedReason(reply), claim, candidates, papers, stop);
    std::optional<std::string> answeredBy;
    // answeredBy is set only when a fallback model served the reply.
    if (reply.servedByFallback) answeredBy = reply.model.value_or("fallback");
    // A reply with no text is read as an empty string, which fails to parse and is recorded as
    // unreadable.
    const auto parsed = reading(reply.text.value_or(""), *r, answeredBy);
    if (!parsed) return fallbackJudgment("unreadable", claim, candidates, papers, stop);
    return judgment(*parsed, *r, claim, candidates, false);
}

std::string OwnKeyJudge::unjudgedReason(const OwnKeyReply& reply) {
    switch (reply.stop) {
        case OwnKeyReply::Stop::refused: return "refused";
        case OwnKeyReply::Stop::truncated: return "max_tokens";
        case OwnKeyReply::Stop::other: return "stop-" + reply.stopReason.value_or("unknown");
        case OwnKeyReply::Stop::answered: return "unreadable";
    }
    return "unreadable";
}

Judgment OwnKeyJudge::fallbackJudgment(const std::string& reason, const Claim& claim,
                                       const std::vector<Candidate>& candidates, const std::vector<PaperIndex>& papers,
                                       std::stop_token stop) {
    // The ledger records the reason, and the engine name is marked "(fallback)".
    if (ledger) ledger->recordUnjudged(reason);
    Judgment j = fallback.judge(claim, candidates, papers, stop);
    j.engine = engine() + "(fallback)";
    return j;
}

// --- Readings ---

std::optional<OwnKeyJudge::PaperAnswer> OwnKeyJudge::PaperAnswer::parse(std::string_view text) {
    // The first JSON object in the text must hold a known verdict. Paragraphs are optional;
    // elements that cannot be read are skipped, and duplicates are dropped in first-seen order.
    const auto object = firstJSONObject(text);
    if (!object) return std::nullopt;
    const auto verdict = verdictOf(*object);
    if (!verdict) return std::nullopt;
    PaperAnswer answer;
    answer.verdict = *verdict;
    const auto paragraphs = object->find("paragraphs");
    if (paragraphs != object->end() && paragraphs->is_array())
        for (const QuorlatSupport::Json& element : *paragraphs) {
            const auto n = paragraphNumber(element, isPilcrowOrSpace);
            if (n && std::find(answer.paragraphs.begin(), answer.paragraphs.end(), *n) == answer.paragraphs.end())
                answer.paragraphs.push_back(*n);
        }
    answer.reason = reasonOf(*object);
    return answer;
}

// Trims inline spaces, upper-cases ASCII letters and drops a leading "PAPER ". For example, "
// paper b " becomes "B", which is position 1 for the labels A and B.
std::optional<std::int64_t> OwnKeyJudge::paperPosition(std::string_view label, const std::vector<std::string>& labels) {
    std::string name(trimScalars(label, isInlineSpace));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (name.rfind("PAPER ", 0) == 0) name = std::string(trimScalars(std::string_view(name).substr(6), isInlineSpace));
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == name) return static_cast<std::int64_t>(i);
    return std::nullopt;
}

std::optional<OwnKeyJudge::Reading> OwnKeyJudge::multiPaperAnswer(std::string_view text,
                                                                  const std::vector<std::string>& labels) {
    const auto object = firstJSONObject(text);
    if (!object) return std::nullopt;
    const auto verdict = verdictOf(*object);
    if (!verdict) return std::nullopt;
    Reading reading;
    reading.verdict = *verdict;
    const auto paragraphs = object->find("paragraphs");
    if (paragraphs != object->end() && paragraphs->is_array())
        for (const QuorlatSupport::Json& element : *paragraphs) {
            // A paragraph can be an object such as {"paper": "B", "paragraph": 12} or a string
            // such as "B12"; both forms are deduplicated together.
            if (element.is_object()) {
                const auto paper = element.find("paper");
                if (paper == element.end() || !paper->is_string()) continue;
                const auto position = paperPosition(paper->get<std::string>(), labels);
                const auto number = element.find("paragraph");
                if (!position || number == element.end()) continue;
                const auto n = paragraphNumber(*number, isLetterPilcrowOrSpace);
                if (n) addPick(reading.picks, Pick{*position, *n});
            } else if (element.is_string()) {
                if (const auto pick = pickFromText(element.get<std::string>(), labels)) addPick(reading.picks, *pick);
            }
        }
    reading.reason = reasonOf(*object);
    return reading;
}

std::optional<OwnKeyJudge::Reading> OwnKeyJudge::reading(std::string_view text, const Request& request,
                                                         std::optional<std::string> answeredBy) {
    std::optional<Reading> result;
    // In a single-paper request every pick belongs to paper 0.
    if (!request.isMultiPaper()) {
        const auto answer = PaperAnswer::parse(text);
        if (!answer) return std::nullopt;
        result = Reading{answer->verdict, {}, answer->reason, std::nullopt};
        for (std::int64_t n : answer->paragraphs) result->picks.push_back(Pick{0, n});
    } else {
        std::vector<std::string> labels;
        // Labels follow the order of request.papers, so positions line up with request.indexes.
        for (const NumberedPaper& p : request.papers) labels.push_back(p.label.value_or(""));
        result = multiPaperAnswer(text, labels);
        if (!result) return std::nullopt;
    }
    result->answeredBy = std::move(answeredBy);
    return result;
}

// Rebuilds a Reading from a stored answer. A single-paper request needs an answer without sources
// and uses its paragraph list, or its passage when positive and no list is stored. A multi-paper
// request needs sources and maps each source key to its position, dropping keys that are not in
// this request.
std::optional<OwnKeyJudge::Reading> OwnKeyJudge::reading(const ModelAnswer& earlier, const Request& request) {
    const auto verdict = verdictWord(earlier.verdict);
    if (!verdict) return std::nullopt;
    Reading r;
    r.verdict = *verdict;
    if (!request.isMultiPaper()) {
        if (earlier.sources) return std::nullopt;
        if (earlier.paragraphs) {
            for (std::int64_t n : *earlier.paragraphs) r.picks.push_back(Pick{0, n});
        } else if (earlier.passage > 0) {
            r.picks.push_back(Pick{0, earlier.passage});
        }
    } else {
        if (!earlier.sources) return std::nullopt;
        for (const ModelAnswer::Source& source : *earlier.sources)
            for (std::size_t i = 0; i < request.indexes.size(); ++i)
                if (request.indexes[i].key() == source.paper) {
                    r.picks.push_back(Pick{static_cast<std::int64_t>(i), source.paragraph});
                    break;
                }
    }
    r.reason = earlier.reason;
    r.answeredBy = earlier.answeredBy;
    return r;
}

// --- Judgments ---

std::optional<Candidate> OwnKeyJudge::evidence(std::int64_t paragraph, const NumberedPaper& paper,
                                               const PaperIndex& index, const Claim& claim,
                                               const std::vector<Candidate>& candidates) {
    // Paragraph numbers are 1-based into paper.passages, and an out-of-range number gives none.
    // Number 3 reads passages[2], the index of the third numbered passage.
    if (paragraph < 1 || static_cast<std::uint64_t>(paragraph) > paper.passages.size()) return std::nullopt;
    const std::int64_t p = paper.passages[static_cast<std::size_t>(paragraph - 1)];
    if (p < 0 || static_cast<std::size_t>(p) >= index.passages().size()) return std::nullopt;
    const Paragraph& passage = index.passages()[static_cast<std::size_t>(p)];
    // A candidate already found for the same passage is reused with its score. Otherwise a new one
    // gets score 0, the index's coverage and the claim's numbers that match numbers in that
    // passage.
    for (const Candidate& c : candidates)
        if (c.key == index.key() && c.paragraph == passage) return c;
    Candidate c;
    c.key = index.key();
    c.paragraph = passage;
    c.score = 0;
    c.coverage = index.coverage(claim.text, static_cast<std::size_t>(p));
    const std::vector<NumberMention>& there = index.numbers()[static_cast<std::size_t>(p)];
    for (const NumberMention& stated : Numbers::mentions(claim.text))
        if (std::any_of(there.begin(), there.end(),
                        [&](const NumberMention& n) { return Numbers::matches(stated, n); }))
            c.matchedNumbers.push_back(stated.raw);
    return c;
}

// The passage and paragraph list come from the first pick's paper only, while sources list every
// pick and are kept only for multi-paper requests. A pick whose paper is out of range maps to the
// first paper's key. With no picks, paragraphs is an empty list and passage is not set.
ModelAnswer OwnKeyJudge::modelAnswer(const Reading& reading, const Request& request) {
    ModelAnswer a;
    a.verdict = reading.verdict;
    a.reason = reading.reason;
    a.paragraphs.emplace();
    a.answeredBy = reading.answeredBy;
    std::int64_t firstPaper = 0;
    if (!reading.picks.empty()) {
        const Pick& first = reading.picks.front();
        a.passage = first.paragraph;
        firstPaper = first.paper;
        for (const Pick& pick : reading.picks)
            if (pick.paper == first.paper) a.paragraphs->push_back(pick.paragraph);
    }
    const auto keyAt = [&](std::int64_t position) {
        return position >= 0 && static_cast<std::size_t>(position) < request.indexes.size()
                   ? request.indexes[static_cast<std::size_t>(position)].key()
                   : request.indexes.front().key();
    };
    a.paper = keyAt(firstPaper);
    if (request.isMultiPaper()) {
        a.sources.emplace();
        for (const Pick& pick : reading.picks)
            a.sources->push_back(ModelAnswer::Source{keyAt(pick.paper), pick.paragraph});
    }
    return a;
}

Judgment OwnKeyJudge::judgment(const Reading& reading, const Request& request, const Claim& claim,
                               const std::vector<Candidate>& candidates, bool reused) const {
    std::vector<Candidate> shown;
    // Picks whose paper is out of range, or whose evidence was already shown, are skipped.
    for (const Pick& pick : reading.picks) {
        if (pick.paper < 0 || static_cast<std::size_t>(pick.paper) >= request.papers.size()) continue;
        const auto position = static_cast<std::size_t>(pick.paper);
        auto c = evidence(pick.paragraph, request.papers[position], request.indexes[position], claim, candidates);
        if (!c || std::find(shown.begin(), shown.end(), *c) != shown.end()) continue;
        shown.push_back(std::move(*c));
    }
    const std::size_t picked = shown.size();
    // If no pick yields evidence, a candidate from a requested paper (or else the first candidate)
    // is shown, so the rule judge still has a passage. picked stays 0 in that case.
    if (shown.empty() && !candidates.empty()) {
        const auto requested = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
            return std::any_of(request.indexes.begin(), request.indexes.end(),
                               [&](const PaperIndex& index) { return index.key() == c.key; });
        });
        shown.push_back(requested != candidates.end() ? *requested : candidates.front());
    }
    // A supported verdict with no valid picked paragraph is lowered to partial.
    const std::string verdict = reading.verdict == "supported" && picked == 0 ? "partial" : reading.verdict;

    Judgment j;
    if (!shown.empty()) {
        // The verdict goes through a ModelJudge whose answer points at the first shown candidate
        // (passage 1). Its numbers, wording and hedges overlays then apply as configured.
        const ModelJudge rule(std::make_shared<OverlayOnly>(), static_cast<std::int64_t>(shown.size()), checksNumbers,
                              checksWording, checksHedges, fallback, ModelJudge::PromptStyle::paraphrase,
                              ModelJudge::NumbersScope::shown, false, 1, ModelJudge::AnswerOrder::verdictFirst);
        ModelAnswer answer;
        answer.verdict = verdict;
        answer.passage = 1;
        answer.reason = reading.reason;
        j = rule.judgment(answer, claim, shown, overlaysRules);
    } else if (verdict == "not_found") {
        j.verdict = Verdict::notFound;
        j.issues = {Issue::modelNoSupport};
        j.confidence = 0.7;
    } else {
        j.verdict = Verdict::needsReview;
        j.issues = {Issue::modelPartial};
        j.confidence = 0.4;
    }
    j.engine = engine();
    j.method = method();
    j.modelAnswer = modelAnswer(reading, request);
    j.inputHash = request.hash;
    j.reused = reused;
    return j;
}

}  // namespace CheckCore
