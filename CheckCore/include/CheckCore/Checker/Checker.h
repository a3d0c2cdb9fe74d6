#pragma once
// The per-claim engine of a check. For one claim it resolves the cited
// works through the manuscript's library, gets each cited paper's text once
// per run from a PaperTextProvider, indexes each paper once per run, ranks
// the passages of all cited papers against the claim and keeps the best
// topK (prepare); then a judge turns the prepared claim into a check result
// (check). Problems with a cited work never stop a check: they become the
// issues "unknown_key", "no_pdf", "unreadable_pdf" and "retracted".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CheckCore/Checker/LibraryIndex.h"
#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Retrieval/EmbeddingRetrieval.h"
#include "CheckCore/Retrieval/Judge.h"
#include "CheckCore/Retrieval/PaperIndex.h"

namespace CheckCore {

class Checker {
public:
    // The paper indexes of one run, by paper key (the reference's DOI, else
    // its cite key). An entry without an index marks a paper that was tried
    // and gave no usable text. Entries are only added. No lock: one run's
    // driver uses it from one thread, claim after claim, and two runs never
    // share a cache.
    class IndexCache {
    public:
        LibraryIndex::TextMap<std::optional<PaperIndex>> indexes;
    };

    // What the judges work on.
    struct Prepared {
        Claim claim;
        std::vector<Reference> references;  // one per resolved cited work, in citation order
        // One per resolved reference with an index, same order; copies of
        // the cache's indexes, which share their built data.
        std::vector<PaperIndex> papers;
        std::vector<Issue> issues;          // in the order found
        std::vector<Candidate> candidates;  // at most topK, best first
        double seconds = 0;                 // time prepare took

        bool hasPapers() const noexcept { return !papers.empty(); }
    };

    // The first three fields of a prepared claim after the claim.
    struct Resolution {
        std::vector<Reference> references;
        std::vector<PaperIndex> papers;
        std::vector<Issue> issues;
    };

    // Called with (claim position, claim count) before each claim.
    using Progress = std::function<void(std::int64_t index, std::int64_t count)>;

    // The engine "none" and rule-set version of results given without a judge.
    static constexpr std::string_view noJudgeEngine = "none";
    static constexpr std::int64_t noJudgeRules = 3;

    LibraryIndex library;
    std::shared_ptr<PaperTextProvider> texts;
    std::shared_ptr<Judge> judge;                 // used by check(manuscript)
    std::int64_t topK = 5;                        // candidates kept; also the per-paper search limit
    std::optional<EmbeddingRetrieval> embedding;  // absent: lexical retrieval only
    bool clauseRetrieval = false;

    // Throws std::invalid_argument for a negative topK.
    Checker(LibraryIndex library, std::shared_ptr<PaperTextProvider> texts, std::shared_ptr<Judge> judge,
            std::int64_t topK, std::optional<EmbeddingRetrieval> embedding, bool clauseRetrieval);

    // Resolves, indexes, ranks and cuts to topK, searching claim.text.
    // Never fails; a negative topK (set after construction) throws
    // std::invalid_argument.
    Prepared prepare(const Claim& claim, IndexCache& cache) const;
    // The cited works' references, paper indexes and issues; fills the cache.
    Resolution resolve(const Claim& claim, IndexCache& cache) const;
    // The query's candidates over the papers, ranked, not cut to topK: the
    // dense ranking when it can run, else the lexical pool of every paper's
    // best topK sorted by coverage + 0.15 per matched number.
    std::vector<Candidate> candidates(std::string_view query, const std::vector<PaperIndex>& papers) const;
    // The fused ranking over the papers, at most topK; nothing when there
    // are no embedding settings or the query's vector is not stored.
    std::optional<std::vector<Candidate>> hybridCandidates(std::string_view query,
                                                           const std::vector<PaperIndex>& papers) const;

    // A claim text cut at ";", "；", ",", "，" and "、" into two or three
    // clauses of some length; empty when it does not give two.
    static std::vector<std::string> clauses(std::string_view text);
    // The whole-claim candidates (ranked, not empty) widened by the best
    // passage of each clause, placed right behind the best whole-claim one.
    std::vector<Candidate> widenedByClauses(std::string_view claimText, const std::vector<PaperIndex>& papers,
                                            const std::vector<Candidate>& whole) const;
    // Whether two candidates name the same passage (key, page, paragraph
    // index and text).
    static bool sameIdentity(const Candidate& a, const Candidate& b);

    // Every query and passage text the run's rankings will look up whose
    // vector the store lacks, each once; empty without embedding settings.
    // Fills the cache with the cited papers' indexes.
    std::vector<EmbeddingRequest> embeddingRequests(const std::vector<Claim>& claims, IndexCache& cache) const;
    std::vector<EmbeddingRequest> embeddingRequests(const Manuscript& manuscript, IndexCache& cache) const;

    // A prepared claim judged: without papers "unverifiable" without asking
    // the judge (stage final); a failing judge gives "needs_review" with the
    // engine marked "(error)". The prepared issues are merged in. Only a
    // requested stop (QuorlatSupport::Cancelled) propagates.
    CheckResult check(const Prepared& prepared, Judge& judge, const std::optional<ModelAnswer>& answer,
                      CheckResult::Stage stage, std::stop_token stop = {}) const;
    // Every claim of the manuscript prepared and judged with this checker's
    // judge, in order, with one new index cache; stage final.
    std::vector<CheckResult> check(const Manuscript& manuscript, const Progress& progress = {},
                                   std::stop_token stop = {}) const;

    // The key a paper is indexed under: the DOI, else the cite key.
    static const std::string& paperKey(const Reference& reference);

private:
    std::optional<PaperText> textOf(const Reference& reference) const;
};

}  // namespace CheckCore
