#pragma once
// A thread-safe store of unit-length embedding vectors by text identifier,
// shared by reference between a run and its ranking. It only grows: entries
// are added or replaced, never removed. The lock is held for one access at a
// time and never while an embedder works.

#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "CheckCore/Retrieval/Embeddings.h"
#include "CheckCore/Retrieval/TextEmbedder.h"

namespace CheckCore {

class EmbeddingStore {
public:
    using Vectors = std::unordered_map<std::string, std::vector<float>>;

    EmbeddingStore() = default;
    // Every given vector is stored normalised.
    explicit EmbeddingStore(const Vectors& vectors);
    EmbeddingStore(const EmbeddingStore&) = delete;
    EmbeddingStore& operator=(const EmbeddingStore&) = delete;

    bool contains(const std::string& id) const;
    std::optional<std::vector<float>> vector(const std::string& id) const;
    // Embeddings::similarity of the stored vector and `query`, read in place
    // under the lock (no copy of the stored vector); nothing when the id is
    // not stored.
    std::optional<double> similarity(const std::string& id, const std::vector<float>& query) const;
    // Stores the normalised vector, replacing an earlier one.
    void store(const std::vector<float>& vector, const std::string& id);
    std::size_t count() const;
    // A copy of the whole dictionary.
    Vectors vectors() const;

    // Embeds the requests whose identifier is not stored yet (each identifier
    // once), in consecutive batches of `batchSize` (at least 1), one batch
    // after another. An embedder failure is rethrown at once; vectors of
    // earlier batches stay stored. A request the embedder gave no vector
    // (a missing or empty one) stays unstored, so a later call asks again.
    // Throws QuorlatSupport::Cancelled between batches when `stop` is requested.
    void embed(const std::vector<EmbeddingRequest>& requests, TextEmbedder& embedder, std::size_t batchSize,
               std::stop_token stop = {});

private:
    mutable std::mutex lock_;
    Vectors vectors_;
};

}  // namespace CheckCore
