// Turning a run's results into trail checks and a trail, with the digests
// that let a later run recognise unchanged claims and passages. The
// application computes the same claim hash, quote and text hash when the user
// decides or picks a passage, so every byte of the hashed texts is fixed.

#include <algorithm>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "CheckCore/Readers/MarkedText.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "CheckCore/Text/Tokenizer.h"
#include "CheckCore/Trail/Trail.h"
#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

// Every digest is "sha256:" followed by the hex digest of the exact bytes given.
std::string digest(std::string_view text) { return "sha256:" + SHA256Digest::hex(text); }

}  // namespace

// Joining the words with single spaces means that only a change in the tokens changes the hash,
// not a change in the text between them. A scratch Check lists the keys exactly as allCiteKeys
// does for these cite keys. Tokens t1 t2 and keys k1, k2 hash "t1 t2\nk1,k2".
std::string Trail::inputHash(std::string_view claimText, const std::vector<std::string>& citeKeys) {
    std::string text;
    for (const auto& token : Tokenizer::words(claimText)) {
        if (!text.empty()) text.push_back(' ');
        text += token;
    }
    text.push_back('\n');
    Check keys;
    keys.citeKeys = citeKeys;
    bool first = true;
    for (const auto& key : keys.allCiteKeys()) {
        if (!first) text.push_back(',');
        text += key;
        first = false;
    }
    return digest(text);
}

// Candidates are separated by NUL and fields by \x01, so order and every byte of the paragraph
// text count. An empty list hashes the empty text.
std::string Trail::candidatesHash(const std::vector<Candidate>& candidates) {
    std::string text;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (i > 0) text.push_back('\0');
        text += c.key;
        text.push_back('\x01');
        text += std::to_string(c.paragraph.page);
        text.push_back('\x01');
        text += std::to_string(c.paragraph.index);
        text.push_back('\x01');
        text += c.paragraph.text;
    }
    return digest(text);
}

std::string Trail::textHash(std::string_view text) { return digest(text); }

// A paragraph with fewer than three sentences is quoted from its start. Otherwise each sentence is
// paired with the next, the pair with the most distinct claim terms wins, and ties keep the
// earlier pair. With sentence scores 1, 3, 3, 0, the pair starting at the second sentence wins.
std::string Trail::quote(std::string_view paragraph, std::string_view claim) {
    constexpr std::size_t maxCharacters = 400;
    const Characters chars(paragraph);
    const auto ranges = MarkedText::sentenceRanges(chars);
    if (ranges.size() < 3) return QuorlatSupport::graphemePrefix(paragraph, maxCharacters);
    std::vector<std::string> sentences;
    sentences.reserve(ranges.size());
    for (const auto& r : ranges)
        sentences.emplace_back(QuorlatSupport::trimmingSpacesAndTabs(chars.utf8(r.start, r.end)));

    const std::vector<std::string> claimTerms = Tokenizer::terms(claim);
    const std::unordered_set<std::string> wanted(claimTerms.begin(), claimTerms.end());
    std::size_t bestScore = 0;
    std::string bestWindow;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        std::string window = sentences[i];
        // The last window is the last sentence on its own.
        if (i + 1 < sentences.size()) {
            window.push_back(' ');
            window += sentences[i + 1];
        }
        const std::vector<std::string> terms = Tokenizer::terms(window);
        std::size_t score = 0;
        for (const auto& t : std::set<std::string>(terms.begin(), terms.end()))
            if (wanted.count(t)) ++score;
        if (i == 0 || score > bestScore) {
            bestScore = score;
            bestWindow = std::move(window);
        }
    }
    // The cut counts graphemes, so a quote never splits a character.
    return QuorlatSupport::graphemePrefix(bestWindow, maxCharacters);
}

// Pads to three digits: 7 gives "c007" and 1234 gives "c1234".
std::string Trail::checkID(std::int64_t number) { return fmt::format("c{:03d}", number); }

Trail::Check Trail::Check::fromResult(const CheckResult& result, std::int64_t number, const std::string& runID) {
    const Judgment& judgment = result.judgment;
    const std::optional<Candidate>& evidence = judgment.evidence;
    const std::vector<std::string> keys = result.claim.keys();

    Check c;
    c.id = checkID(number);
    const SourceLocation& at = result.claim.location;
    c.location = Location{at.file, at.line, at.paragraph, at.page};
    c.claimText = result.claim.text;
    c.claimHash = Trail::inputHash(result.claim.text, keys);
    // The evidence's key comes first, then the claim's first key, and otherwise the empty string.
    c.citeKey = evidence ? evidence->key : !keys.empty() ? keys.front() : std::string();
    // The full key list is kept only when the claim cites two or more keys.
    if (keys.size() >= 2) c.citeKeys = keys;

    const Reference* reference = nullptr;
    for (const auto& r : result.references)
        if (r.key == c.citeKey) {
            reference = &r;
            break;
        }
    // When no reference matches the cite key, the first reference is used. With no references at
    // all, paper keeps its default.
    if (!reference && !result.references.empty()) reference = &result.references.front();
    if (reference) c.paper = PaperRef{reference->doi, reference->libraryID, reference->familyRef};

    c.verdict = judgment.verdict;
    if (!judgment.issues.empty()) c.issues = judgment.issues;
    if (evidence) {
        const Paragraph& p = evidence->paragraph;
        // The quote and the text hash come from the full evidence paragraph, so a later run can
        // compare passages by hash.
        c.evidence = Evidence{p.page, quote(p.text, result.claim.text), p.index, textHash(p.text)};
    }
    c.userDecision = UserDecision::pending();
    c.judgedBy = judgment.method;
    if (judgment.verdict != Verdict::unverifiable)
        c.judgedIn = judgment.reused && result.reusedFrom ? *result.reusedFrom : runID;
    c.inputHash = judgment.inputHash;
    if (!result.candidates.empty()) c.candidatesHash = Trail::candidatesHash(result.candidates);
    c.modelAnswer = judgment.modelAnswer;
    c.signals = judgment.signals;
    // stage is recorded only for checks settled by the rules; any other stage is left out.
    if (result.stage == CheckResult::Stage::rules) c.stage = Stage::rules;
    return c;
}

Trail Trail::fromResults(const std::vector<CheckResult>& results, const Manuscript& manuscript,
                         const std::string& libraryType, Run run, std::optional<Health> health,
                         std::optional<std::string> manuscriptID) {
    ManuscriptInfo info;
    info.file = manuscript.mainFile;
    info.id = std::move(manuscriptID);
    info.format = std::string(QuorlatSupport::rawValue(manuscript.format));
    // files is set only when the manuscript spans two or more files.
    if (manuscript.files.size() >= 2) info.files = manuscript.files;

    std::vector<Check> checks;
    checks.reserve(results.size());
    // Checks are numbered from 1 in result order, so the third result becomes c003.
    for (std::size_t k = 0; k < results.size(); ++k)
        checks.push_back(Check::fromResult(results[k], static_cast<std::int64_t>(k) + 1, run.id));
    return Trail(std::move(info), LibraryInfo{libraryType}, std::move(run), std::move(checks), std::move(health));
}

Trail Trail::fromResults(const std::vector<CheckResult>& results, const Manuscript& manuscript,
                         const std::string& libraryType, const std::string& runID, const std::string& toolVersion,
                         const std::string& engine) {
    Run run;
    run.id = runID;
    run.toolVersion = toolVersion;
    run.engine = engine;
    // This shorter form builds the run from its three strings and leaves out health and the
    // manuscript ID.
    return fromResults(results, manuscript, libraryType, std::move(run), std::nullopt, std::nullopt);
}

std::map<std::string, Trail::ReusableAnswer> Trail::reusableAnswers() const {
    std::map<std::string, ReusableAnswer> table;
    for (const auto& c : checks) {
        // Only checks judged by a model, with both an input hash and a stored answer, can be
        // reused.
        if (!c.inputHash || !c.modelAnswer || !c.judgedBy || !c.judgedBy->model) continue;
        // try_emplace keeps the first check for an input hash that appears more than once.
        table.try_emplace(*c.inputHash, ReusableAnswer{*c.modelAnswer, c.judgedIn, c.judgedBy});
    }
    return table;
}

}  // namespace CheckCore
