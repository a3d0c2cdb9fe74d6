/*
 * Finds hedging language using a table of phrases in four kinds: modal, evidential, evaluative and
 * scope. Every test runs on a prepared text. CJK phrases may appear anywhere in the folded text,
 * and any other phrase must appear as whole tokens of a space-framed token line. signal narrows
 * the evidence to the excerpt nearest the claim. It reports only when that excerpt hedges, the
 * claim matches no hedge row, and the claim uses assertive terms the excerpt lacks. isHedged,
 * isTentative, terms and kinds test a single text against the same table, whose rows and CJK flags
 * are built once and indexed in step.
 */
#include "CheckCore/Retrieval/Hedges.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "CheckCore/Readers/MarkedText.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Characters.h"

namespace CheckCore {

namespace {

using Kind = HedgeSignal::Kind;

// Rows are appended kind by kind in the order below, and within a kind in listed order. signal,
// terms and kinds report phrases and kinds in this row order.
std::vector<Hedges::Row> buildTable() {
    std::vector<Hedges::Row> rows;
    auto add = [&](Kind kind, std::initializer_list<std::string_view> phrases) {
        for (auto p : phrases) rows.push_back(Hedges::Row{p, kind});
    };
    add(Kind::modal,
        {"may",        "might",     "could",     "possibly",    "possible",   "perhaps",  "probably",     "likely",
         "presumably", "plausibly", "plausible", "conceivably", "may be",     "might be", "かもしれない", "かもしれず",
         "可能性",     "であろう",  "だろう",    "と思われる",  "考えられる", "推測",     "推定される",   "可能",
         "或许",       "也许",      "可能性",    "大概",        "或可"});
    add(Kind::evidential,
        {"suggest",     "suggests",     "suggested",   "suggesting", "suggestive", "indicate",    "indicates",
         "indicated",   "indicating",   "indicative",  "appear to",  "appears to", "appeared to", "seem to",
         "seems to",    "seemed to",    "hint",        "hints",      "hinted",     "speculate",   "speculated",
         "hypothesize", "hypothesized", "hypothesise", "hypothesis", "conjecture", "we believe",  "we think",
         "tentative",   "tentatively",  "point to",    "points to",  "示唆",       "うかがわれ",  "窺われ",
         "仮説",        "表明",         "提示",        "暗示",       "似乎",       "看来",        "推测",
         "假设"});
    add(Kind::evaluative, {"promising", "potential", "potentially", "preliminary", "encouraging", "early evidence",
                           "pilot", "有望", "期待される", "予備的", "初期の", "潜在的", "初步", "潜在", "前景"});
    // Scope rows count for signal and kinds, but hedged, isHedged, isTentative and terms skip
    // them.
    add(Kind::scope, {"in our experiments",
                      "in our experiment",
                      "in our setting",
                      "in our settings",
                      "in our experience",
                      "in our case",
                      "in some cases",
                      "in certain cases",
                      "in many cases",
                      "in most cases",
                      "often",
                      "sometimes",
                      "occasionally",
                      "tend to",
                      "tends to",
                      "tended to",
                      "to some extent",
                      "to some degree",
                      "partially",
                      "partly",
                      "somewhat",
                      "under certain conditions",
                      "in this setting",
                      "in these settings",
                      "場合がある",
                      "ことがある",
                      "傾向",
                      "一部",
                      "ある程度",
                      "条件下",
                      "在某些",
                      "部分",
                      "一定程度",
                      "倾向",
                      "有时"});
    return rows;
}

// Whether each table phrase holds CJK, computed once beside the table.
const std::vector<char>& tableCJK() {
    // One flag per row, in step with table(), so occursRow need not scan a phrase for CJK on every
    // test. As a function-local static, it is built once, on first call.
    static const std::vector<char> flags = [] {
        std::vector<char> out;
        for (const auto& row : Hedges::table()) out.push_back(QuorlatSupport::containsCJK(row.phrase) ? 1 : 0);
        return out;
    }();
    return flags;
}

// The phrase test: a CJK phrase anywhere in the folded text, any other
// phrase as whole tokens of the token line.
bool phraseOccurs(std::string_view phrase, bool cjk, const std::string& tokens, const std::string& folded) {
    // A CJK phrase is matched as a plain substring of the folded text, with no word boundaries.
    if (cjk) return folded.find(phrase) != std::string::npos;
    // Pads the phrase with spaces so it matches whole tokens only. In the token line " the mayor
    // said ", " may " is not found, while a multi-word phrase such as " may be " matches two
    // adjacent tokens. This relies on tokenLine framing every token with spaces.
    std::string needle;
    needle.reserve(phrase.size() + 2);
    needle += ' ';
    needle += phrase;
    needle += ' ';
    return tokens.find(needle) != std::string::npos;
}

bool occursRow(std::size_t row, const Hedges::Prepared& text) {
    return phraseOccurs(Hedges::table()[row].phrase, tableCJK()[row], text.tokens, text.folded);
}

// Some non-scope hedge phrase occurs in the prepared text.
bool hedged(const Hedges::Prepared& text) {
    const auto& rows = Hedges::table();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].kind != Kind::scope && occursRow(r, text)) return true;
    return false;
}

// Splits at single spaces and drops empty pieces, so the padding of a token line and the "  " of
// an empty one give no empty tokens.
std::vector<std::string> splitTokens(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t j = line.find(' ', i);
        if (j == std::string::npos) j = line.size();
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// Declared here for sentences and defined at the end of the file.
bool isSpaceOrTab(char32_t c) noexcept;

}  // namespace

const std::vector<Hedges::Row>& Hedges::table() {
    static const std::vector<Row> rows = buildTable();
    return rows;
}

// The terms signal looks for in the claim and requires to be absent from the evidence excerpt.
const std::vector<std::string_view>& Hedges::assertiveTerms() {
    static const std::vector<std::string_view> terms{"demonstrate",
                                                     "demonstrates",
                                                     "demonstrated",
                                                     "demonstrating",
                                                     "establish",
                                                     "establishes",
                                                     "established",
                                                     "establishing",
                                                     "prove",
                                                     "proves",
                                                     "proved",
                                                     "proven",
                                                     "proving",
                                                     "show that",
                                                     "shows that",
                                                     "showed that",
                                                     "shown that",
                                                     "confirm",
                                                     "confirms",
                                                     "confirmed",
                                                     "confirming",
                                                     "always",
                                                     "all",
                                                     "every",
                                                     "never",
                                                     "definitively",
                                                     "conclusively",
                                                     "clearly",
                                                     "undoubtedly",
                                                     "unequivocally",
                                                     "certainly",
                                                     "invariably",
                                                     "universally",
                                                     "consistently",
                                                     "uniformly",
                                                     "in all cases",
                                                     "without exception",
                                                     "guarantee",
                                                     "guarantees",
                                                     "guaranteed",
                                                     "well established",
                                                     "beyond doubt",
                                                     "firmly",
                                                     "it is known",
                                                     "is known to",
                                                     "are known to",
                                                     "証明",
                                                     "実証",
                                                     "確立",
                                                     "明らかにした",
                                                     "明らかになった",
                                                     "ことを示した",
                                                     "立証",
                                                     "断定",
                                                     "必ず",
                                                     "常に",
                                                     "すべて",
                                                     "全て",
                                                     "確認された",
                                                     "確かめられた",
                                                     "证明",
                                                     "证实",
                                                     "确立",
                                                     "确定",
                                                     "总是",
                                                     "所有",
                                                     "必然",
                                                     "一定会",
                                                     "毫无疑问",
                                                     "充分说明"};
    return terms;
}

const std::vector<std::string_view>& Hedges::tentativeTerms() {
    static const std::vector<std::string_view> terms{"can", "arguably"};
    return terms;
}

// Frames every token with a space on each side, as phraseOccurs needs: the words "a" and "b" give
// " a b ".
std::string Hedges::tokenLine(std::string_view text) {
    std::string line = " ";
    for (const std::string& t : Tokenizer::words(text)) {
        line += t;
        line += ' ';
    }
    if (line.size() == 1) line = "  ";  // no tokens: " " + "" + " "
    return line;
}

// Builds both forms once, so every phrase test on the same text reuses them.
Hedges::Prepared Hedges::prepare(std::string_view text) {
    Prepared p;
    p.tokens = tokenLine(text);
    p.folded = Tokenizer::fold(text);
    return p;
}

// Checks the phrase for CJK on each call, unlike occursRow, which uses the precomputed flag.
bool Hedges::occurs(std::string_view phrase, const std::string& tokens, const std::string& folded) {
    return phraseOccurs(phrase, QuorlatSupport::containsCJK(phrase), tokens, folded);
}

std::vector<std::string> Hedges::sentences(std::string_view text) {
    Characters chars(text);
    std::vector<std::string> out;
    for (const auto& r : MarkedText::sentenceRanges(chars)) {
        // Trims characters of size one that isSpaceOrTab accepts from both ends of each sentence
        // range; a range left empty is dropped.
        std::size_t from = r.start, to = r.end;
        while (from < to && chars[from].size() == 1 && isSpaceOrTab(chars.first(from))) ++from;
        while (to > from && chars[to - 1].size() == 1 && isSpaceOrTab(chars.first(to - 1))) --to;
        if (from < to) out.push_back(chars.utf8(from, to));
    }
    return out;
}

std::string Hedges::excerpt(std::string_view evidence, std::string_view claim) {
    std::vector<std::string> sentences = Hedges::sentences(evidence);
    // Evidence of up to two sentences is returned whole and unchanged; only longer evidence is
    // narrowed.
    if (sentences.size() <= 2) return std::string(evidence);
    std::vector<std::string> claimTerms = Tokenizer::terms(claim);
    std::unordered_set<std::string> q(claimTerms.begin(), claimTerms.end());
    std::string best;
    std::size_t bestScore = 0;
    // Scores each window of sentence i and i+1 by how many distinct window terms are claim terms;
    // the last window is a single sentence. With three sentences, the windows are s0+s1, s1+s2 and
    // s2.
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        std::string window = sentences[i];
        if (i + 1 < sentences.size()) window += " " + sentences[i + 1];
        std::vector<std::string> windowTerms = Tokenizer::terms(window);
        std::unordered_set<std::string> distinct(windowTerms.begin(), windowTerms.end());
        std::size_t score = 0;
        for (const auto& t : distinct) score += q.count(t);
        // i == 0 seeds the best, so when no window shares a term the first window is returned. A
        // later window must score strictly higher, so ties keep the earlier one.
        if (i == 0 || score > bestScore) {
            best = std::move(window);
            bestScore = score;
        }
    }
    return best;
}

std::optional<HedgeSignal> Hedges::signal(std::string_view claim, std::string_view evidence) {
    // Only the excerpt nearest the claim is searched for hedges, not the whole evidence.
    Prepared ex = prepare(excerpt(evidence, claim));
    const auto& rows = table();
    std::vector<std::size_t> hits;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (occursRow(r, ex)) hits.push_back(r);
    // No hedge phrase of any kind in the excerpt, so there is nothing to contrast.
    if (hits.empty()) return std::nullopt;

    Prepared cl = prepare(claim);
    // Any hedge row in the claim, scope included, means no signal.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (occursRow(r, cl)) return std::nullopt;

    // Stems of the excerpt tokens, used below to treat an inflected form of a single-word term in
    // the excerpt as present.
    std::vector<std::string> excerptTokens = splitTokens(ex.tokens);
    std::unordered_set<std::string> excerptStems;
    for (const auto& t : excerptTokens) excerptStems.insert(Tokenizer::stem(t));

    std::vector<std::string> claimTerms;
    for (std::string_view t : assertiveTerms()) {
        if (!occurs(t, cl) || occurs(t, ex)) continue;
        // Phrases and CJK terms are judged by the occurrence test alone. A single word is also
        // dropped when its stem matches an excerpt stem.
        bool phraseOrCJK = t.find(' ') != std::string_view::npos || QuorlatSupport::containsCJK(t);
        if (!phraseOrCJK && excerptStems.count(Tokenizer::stem(t))) continue;
        claimTerms.emplace_back(t);
    }
    // Needs at least one assertive term in the claim that the excerpt lacks.
    if (claimTerms.empty()) return std::nullopt;

    HedgeSignal s;
    // Kinds and evidence phrases follow row order, each listed once; claimTerms follow the order
    // of assertiveTerms.
    for (std::size_t r : hits) {
        if (std::find(s.kinds.begin(), s.kinds.end(), rows[r].kind) == s.kinds.end()) s.kinds.push_back(rows[r].kind);
        std::string phrase(rows[r].phrase);
        if (std::find(s.evidenceTerms.begin(), s.evidenceTerms.end(), phrase) == s.evidenceTerms.end())
            s.evidenceTerms.push_back(std::move(phrase));
    }
    s.claimTerms = std::move(claimTerms);
    return s;
}

// Scope phrases alone do not make a text hedged.
bool Hedges::isHedged(std::string_view text) { return hedged(prepare(text)); }

// Hedged, or using one of the tentative terms, such as "can", as a whole token.
bool Hedges::isTentative(std::string_view text) {
    Prepared p = prepare(text);
    if (hedged(p)) return true;
    for (std::string_view t : tentativeTerms())
        if (occurs(t, p)) return true;
    return false;
}

std::vector<std::string> Hedges::terms(std::string_view text) {
    Prepared p = prepare(text);
    const auto& rows = table();
    std::vector<std::string> collected;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].kind != Kind::scope && occursRow(r, p)) collected.emplace_back(rows[r].phrase);
    for (std::string_view t : tentativeTerms())
        if (occurs(t, p)) collected.emplace_back(t);
    std::vector<std::string> out;
    // Drops a found phrase that is part of another found phrase, keeping the longer one. When "may
    // be" is found, "may" is found too, and only "may be" is kept.
    for (const auto& phrase : collected) {
        bool contained = false;
        for (const auto& other : collected)
            if (other != phrase && other.find(phrase) != std::string::npos) {
                contained = true;
                break;
            }
        if (!contained) out.push_back(phrase);
    }
    return out;
}

// Includes scope kinds, unlike the other single-text queries.
std::vector<HedgeSignal::Kind> Hedges::kinds(std::string_view text) {
    Prepared p = prepare(text);
    const auto& rows = table();
    std::vector<Kind> out;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (occursRow(r, p) && std::find(out.begin(), out.end(), rows[r].kind) == out.end())
            out.push_back(rows[r].kind);
    // Falls back to modal, so the result is never empty, even for a text with no hedge at all.
    if (out.empty()) out.push_back(Kind::modal);
    return out;
}

namespace {

// Tab plus the Unicode space separators (category Zs): space, no-break space, U+1680, U+2000 to
// U+200A, U+202F, U+205F and U+3000. Line and paragraph breaks are not included.
bool isSpaceOrTab(char32_t c) noexcept {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

}  // namespace CheckCore
