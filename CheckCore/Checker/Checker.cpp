/*
 * Checks a manuscript's claims against the cited papers in two steps per claim. prepare resolves
 * each cited work through the LibraryIndex and builds or reuses a PaperIndex per paper in the
 * caller's IndexCache. It then ranks passages, dense-plus-lexical when a stored query vector
 * exists and lexical otherwise, optionally promotes clause passages, and cuts the list to topK.
 * check asks a Judge for a verdict on those candidates, or answers unverifiable itself when no
 * paper text could be indexed, and merges the resolution issues into the judgment. The manuscript
 * overload runs both steps claim by claim with one shared cache.
 */
#include "CheckCore/Checker/Checker.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "CheckCore/Retrieval/Embeddings.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so measured durations are unaffected by wall-clock changes.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void requireTopK(std::int64_t topK) {
    // Checked again in prepare because topK is later cast to size_t, where a negative value would
    // become a huge limit.
    if (topK < 0) throw std::invalid_argument("topK must not be negative");
}

// Cross-paper order of lexical candidates: coverage plus 0.15 per matched
// number; the BM25 score plays no part.
double rankingValue(const Candidate& c) { return c.coverage + 0.15 * static_cast<double>(c.matchedNumbers.size()); }

}  // namespace

Checker::Checker(LibraryIndex library, std::shared_ptr<PaperTextProvider> texts, std::shared_ptr<Judge> judge,
                 std::int64_t topK, std::optional<EmbeddingRetrieval> embedding, bool clauseRetrieval)
    : library(std::move(library)),
      texts(std::move(texts)),
      judge(std::move(judge)),
      topK(topK),
      embedding(std::move(embedding)),
      clauseRetrieval(clauseRetrieval) {
    // Runs after the members are set; a negative topK makes construction throw invalid_argument.
    requireTopK(topK);
}

const std::string& Checker::paperKey(const Reference& reference) {
    // The DOI, when present, is the cache key, so references with different keys but the same DOI
    // share one PaperIndex.
    return reference.doi ? *reference.doi : reference.key;
}

std::optional<PaperText> Checker::textOf(const Reference& reference) const {
    // Without a provider every reference counts as having no text, so resolve reports noPDF.
    if (!texts) return std::nullopt;
    return texts->text(reference);
}

// Resolving

Checker::Resolution Checker::resolve(const Claim& claim, IndexCache& cache) const {
    Resolution out;
    // Each work adds at most one reference and, with a usable text, one paper; issues may repeat
    // across works and are made unique in check.
    for (const CitedWork& work : claim.works) {
        auto found = library.reference(work);
        if (!found) {
            out.issues.push_back(Issue::unknownKey);
            continue;
        }
        out.references.push_back(std::move(*found));
        // Refers into out.references and is used only within this iteration, before a later
        // push_back could reallocate.
        const Reference& reference = out.references.back();
        if (!reference.notices.empty()) out.issues.push_back(Issue::retracted);

        const std::string& key = paperKey(reference);
        auto entry = cache.indexes.find(key);
        if (entry != cache.indexes.end()) {
            if (!entry->second) {
                // Tried before without a usable text: tell a missing paper
                // from an unreadable one again (the provider caches).
                out.issues.push_back(textOf(reference) ? Issue::unreadablePDF : Issue::noPDF);
            }
        } else {
            auto text = textOf(reference);
            std::optional<PaperIndex> index;
            if (!text) {
                out.issues.push_back(Issue::noPDF);
            } else if (text->unreadable) {
                out.issues.push_back(Issue::unreadablePDF);
            } else {
                index.emplace(reference.key, *text, library.highlightsOf(reference.key));
            }
            // An empty optional is cached too, so a paper without usable text is not read and
            // indexed again for later claims.
            entry = cache.indexes.emplace(key, std::move(index)).first;
        }
        if (entry->second) out.papers.push_back(*entry->second);
    }
    return out;
}

// Ranking

std::optional<std::vector<Candidate>> Checker::hybridCandidates(std::string_view query,
                                                                const std::vector<PaperIndex>& papers) const {
    // Returns nullopt, and so falls back to lexical ranking, when there is no embedding setup, no
    // store, or no stored vector for the query text.
    if (!embedding || !embedding->store) return std::nullopt;
    const EmbeddingStore& store = *embedding->store;
    const std::string queryText = Embeddings::queryText(query, embedding->model.queryInstruction);
    const auto queryVector = store.vector(Embeddings::textHash(queryText));
    if (!queryVector) return std::nullopt;

    // Keeps each candidate's origin so that equal fused scores sort by paper order, then by rank
    // within the paper, giving a deterministic order; a missing fused score counts as 0.
    struct Pooled {
        Candidate candidate;
        std::size_t paper;
        std::size_t position;
    };
    std::vector<Pooled> pool;
    for (std::size_t p = 0; p < papers.size(); ++p) {
        const auto similarities = papers[p].similarities(*queryVector, store);
        auto ranked = papers[p].hybridSearch(query, topK, similarities, embedding->fusion);
        for (std::size_t i = 0; i < ranked.size(); ++i) pool.push_back({std::move(ranked[i]), p, i});
    }
    std::sort(pool.begin(), pool.end(), [](const Pooled& a, const Pooled& b) {
        const double fa = a.candidate.fused.value_or(0);
        const double fb = b.candidate.fused.value_or(0);
        if (fa != fb) return fa > fb;
        if (a.paper != b.paper) return a.paper < b.paper;
        return a.position < b.position;
    });
    std::vector<Candidate> out;
    // Each paper was asked for topK, and the pool is cut to topK overall: topK 3 with two papers
    // of 3 hits each pools 6 and keeps the 3 best fused.
    const auto keep = std::min<std::size_t>(pool.size(), static_cast<std::size_t>(topK));
    out.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) out.push_back(std::move(pool[i].candidate));
    return out;
}

std::vector<Candidate> Checker::candidates(std::string_view query, const std::vector<PaperIndex>& papers) const {
    // Unlike the dense path, the lexical pool is not cut here; prepare trims it after clause
    // widening.
    if (auto dense = hybridCandidates(query, papers)) return std::move(*dense);
    std::vector<Candidate> pool;
    for (const PaperIndex& paper : papers) {
        auto found = paper.search(query, topK);
        pool.insert(pool.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // stable_sort keeps paper order and each paper's own order among equal values; coverage 0.6
    // with two matched numbers ranks 0.9, above coverage 0.85 with none.
    std::stable_sort(pool.begin(), pool.end(),
                     [](const Candidate& a, const Candidate& b) { return rankingValue(a) > rankingValue(b); });
    return pool;
}

// Preparing

Checker::Prepared Checker::prepare(const Claim& claim, IndexCache& cache) const {
    requireTopK(topK);
    const auto start = Clock::now();
    Prepared out;
    out.claim = claim;
    Resolution resolution = resolve(claim, cache);
    out.references = std::move(resolution.references);
    out.papers = std::move(resolution.papers);
    out.issues = std::move(resolution.issues);
    out.candidates = candidates(claim.text, out.papers);
    // Widening runs before the cut, so clause passages placed right behind the first one outrank
    // the whole claim's later passages when the list is trimmed.
    if (clauseRetrieval && !out.candidates.empty())
        out.candidates = widenedByClauses(claim.text, out.papers, out.candidates);
    if (out.candidates.size() > static_cast<std::size_t>(topK)) out.candidates.resize(static_cast<std::size_t>(topK));
    out.seconds = secondsSince(start);
    return out;
}

// Judging

CheckResult Checker::check(const Prepared& prepared, Judge& judge, const std::optional<ModelAnswer>& answer,
                           CheckResult::Stage stage, std::stop_token stop) const {
    // Uses the judge parameter, which shadows the member of the same name.
    const auto start = Clock::now();
    CheckResult result;
    result.claim = prepared.claim;
    result.references = prepared.references;

    if (!prepared.hasPapers()) {
        // Nothing to judge against: no judge is asked.
        Judgment j;
        j.verdict = Verdict::unverifiable;
        for (Issue issue : prepared.issues)
            if (std::find(j.issues.begin(), j.issues.end(), issue) == j.issues.end()) j.issues.push_back(issue);
        // Unlike the judged path, these issues are ordered by raw enum value.
        std::sort(j.issues.begin(), j.issues.end(),
                  [](Issue a, Issue b) { return QuorlatSupport::rawValue(a) < QuorlatSupport::rawValue(b); });
        j.confidence = 1.0;
        j.engine = std::string(noJudgeEngine);
        j.method = JudgeMethod{noJudgeRules, std::nullopt, std::nullopt};
        result.judgment = std::move(j);
        result.seconds = prepared.seconds;
        // The stage is final whatever stage was asked for, and no candidates are reported.
        result.stage = CheckResult::Stage::final;
        return result;
    }

    Judgment j;
    try {
        j = judge.judge(prepared.claim, prepared.candidates, prepared.papers, answer, stop);
    } catch (const QuorlatSupport::Cancelled&) {
        throw;
    } catch (...) {
        // A failing judge leaves the claim for review; the error is dropped.
        j = Judgment{};
        j.verdict = Verdict::needsReview;
        j.confidence = 0;
        j.engine = judge.engine() + "(error)";
        j.method = judge.method();
    }
    // The judge's own issues keep their order and repeats; the prepared
    // ones follow, each once.
    for (Issue issue : prepared.issues)
        if (std::find(j.issues.begin(), j.issues.end(), issue) == j.issues.end()) j.issues.push_back(issue);

    result.candidates = prepared.candidates;
    result.judgment = std::move(j);
    // seconds from prepare covers resolution and ranking; judging time is added here.
    result.seconds = prepared.seconds + secondsSince(start);
    result.stage = stage;
    return result;
}

std::vector<CheckResult> Checker::check(const Manuscript& manuscript, const Progress& progress,
                                        std::stop_token stop) const {
    std::vector<CheckResult> results;
    // An empty manuscript returns before the judge check, so it succeeds even without a judge.
    if (manuscript.claims.empty()) return results;
    if (!judge) throw std::invalid_argument("the checker has no judge");
    // One cache for the whole manuscript: a paper cited by several claims is read and indexed
    // once.
    IndexCache cache;
    const auto count = static_cast<std::int64_t>(manuscript.claims.size());
    results.reserve(manuscript.claims.size());
    for (std::int64_t i = 0; i < count; ++i) {
        // Called before each claim with its zero-based index, so the last call is (count-1,
        // count).
        if (progress) progress(i, count);
        const Prepared prepared = prepare(manuscript.claims[static_cast<std::size_t>(i)], cache);
        results.push_back(check(prepared, *judge, std::nullopt, CheckResult::Stage::final, stop));
    }
    return results;
}

}  // namespace CheckCore
