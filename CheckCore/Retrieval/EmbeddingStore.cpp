/*
 * Keeps embedding vectors by id, each scaled to unit length on the way in, and fills in missing
 * ones by asking a TextEmbedder in batches. Every accessor takes the lock only for its own
 * look-up, copy or insert. embed calls the embedder without holding the lock, so other threads can
 * read while a batch is pending.
 */
#include "CheckCore/Retrieval/EmbeddingStore.h"

#include <stdexcept>
#include <unordered_set>

#include "QuorlatSupport/Cancellation.h"

namespace CheckCore {

// No lock here, since the object is not yet reachable from another thread.
EmbeddingStore::EmbeddingStore(const Vectors& vectors) {
    for (const auto& [id, v] : vectors) vectors_[id] = Embeddings::normalized(v);
}

bool EmbeddingStore::contains(const std::string& id) const {
    std::lock_guard guard(lock_);
    return vectors_.count(id) != 0;
}

// Returns the stored unit-length vector, not the vector first given.
std::optional<std::vector<float>> EmbeddingStore::vector(const std::string& id) const {
    std::lock_guard guard(lock_);
    auto it = vectors_.find(id);
    if (it == vectors_.end()) return std::nullopt;
    return it->second;
}

std::optional<double> EmbeddingStore::similarity(const std::string& id, const std::vector<float>& query) const {
    std::lock_guard guard(lock_);
    auto it = vectors_.find(id);
    if (it == vectors_.end()) return std::nullopt;
    return Embeddings::similarity(it->second, query);
}

// Normalises before locking so the lock covers only the insert; an existing vector under the same
// id is replaced.
void EmbeddingStore::store(const std::vector<float>& vector, const std::string& id) {
    std::vector<float> unit = Embeddings::normalized(vector);
    std::lock_guard guard(lock_);
    vectors_[id] = std::move(unit);
}

std::size_t EmbeddingStore::count() const {
    std::lock_guard guard(lock_);
    return vectors_.size();
}

EmbeddingStore::Vectors EmbeddingStore::vectors() const {
    std::lock_guard guard(lock_);
    return vectors_;
}

void EmbeddingStore::embed(const std::vector<EmbeddingRequest>& requests, TextEmbedder& embedder, std::size_t batchSize,
                           std::stop_token stop) {
    // A batch size of 0 would never advance the loop below.
    if (batchSize < 1) throw std::invalid_argument("EmbeddingStore::embed: batch size must be at least 1");
    std::vector<const EmbeddingRequest*> pending;
    std::unordered_set<std::string> listed;
    for (const auto& request : requests) {
        // Skips ids already stored and ids repeated in the requests, so each id is sent at most
        // once, and the first request with that id supplies its text.
        if (contains(request.id) || listed.count(request.id)) continue;
        listed.insert(request.id);
        pending.push_back(&request);
    }
    for (std::size_t from = 0; from < pending.size(); from += batchSize) {
        // Cancellation is checked before each batch, so vectors from batches already answered stay
        // stored.
        QuorlatSupport::throwIfCancelled(stop);
        std::size_t to = std::min(pending.size(), from + batchSize);
        std::vector<std::string> texts;
        texts.reserve(to - from);
        for (std::size_t k = from; k < to; ++k) texts.push_back(pending[k]->text);
        std::vector<std::vector<float>> answer = embedder.embed(texts, stop);
        // Answers pair with texts by position. Texts beyond a short answer stay unstored, and
        // extra answers are ignored.
        for (std::size_t k = 0; k < texts.size() && k < answer.size(); ++k) {
            // No vector for this text: leave it unstored so it is asked for
            // again, rather than remembering an empty vector for good.
            if (answer[k].empty()) continue;
            store(answer[k], pending[from + k]->id);
        }
    }
}

}  // namespace CheckCore
