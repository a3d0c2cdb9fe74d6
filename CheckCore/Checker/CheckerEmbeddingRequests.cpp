// The texts a run's dense rankings will look up, gathered before the rule
// stage so that the embedder can compute the missing vectors in batches.
#include <unordered_set>

#include "CheckCore/Checker/Checker.h"
#include "CheckCore/Retrieval/Embeddings.h"

namespace CheckCore {

std::vector<EmbeddingRequest> Checker::embeddingRequests(const std::vector<Claim>& claims, IndexCache& cache) const {
    std::vector<EmbeddingRequest> out;
    if (!embedding || !embedding->store) return out;
    const EmbeddingStore& store = *embedding->store;
    std::unordered_set<std::string> takenIDs;
    std::unordered_set<std::string> takenPapers;

    // Added only when the store lacks the vector and the id is new; a
    // stored vector's id is not taken.
    auto offer = [&](EmbeddingRequest request) {
        if (takenIDs.count(request.id) || store.contains(request.id)) return;
        takenIDs.insert(request.id);
        out.push_back(std::move(request));
    };
    auto query = [&](std::string_view text) {
        return EmbeddingRequest(EmbeddingRequest::Role::query,
                                Embeddings::queryText(text, embedding->model.queryInstruction));
    };

    for (const Claim& claim : claims) {
        const Resolution resolution = resolve(claim, cache);
        if (resolution.papers.empty()) continue;
        offer(query(claim.text));
        if (clauseRetrieval)
            for (const std::string& clause : clauses(claim.text)) offer(query(clause));
        for (const PaperIndex& paper : resolution.papers) {
            if (!takenPapers.insert(paper.key()).second) continue;
            for (EmbeddingRequest& request : paper.embeddingRequests()) offer(std::move(request));
        }
    }
    return out;
}

std::vector<EmbeddingRequest> Checker::embeddingRequests(const Manuscript& manuscript, IndexCache& cache) const {
    return embeddingRequests(manuscript.claims, cache);
}

}  // namespace CheckCore
