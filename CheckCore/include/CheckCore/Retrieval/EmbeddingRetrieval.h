#pragma once
// The optional dense-retrieval settings of a check: which model, the shared
// vector store, and how dense similarities are fused with the lexical
// ranking.

#include <memory>

#include "CheckCore/Retrieval/EmbeddingStore.h"
#include "CheckCore/Retrieval/Embeddings.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct EmbeddingRetrieval {
    enum class Fusion { linear, rrf, dense };

    EmbeddingSpec model;  // the embedding model and its query instruction
    std::shared_ptr<EmbeddingStore> store;
    Fusion fusion = Fusion::linear;

    EmbeddingRetrieval(EmbeddingSpec model, std::shared_ptr<EmbeddingStore> store, Fusion fusion)
        : model(std::move(model)), store(std::move(store)), fusion(fusion) {}
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::EmbeddingRetrieval::Fusion> {
    static constexpr std::array<std::pair<CheckCore::EmbeddingRetrieval::Fusion, std::string_view>, 3> table{{
        {CheckCore::EmbeddingRetrieval::Fusion::linear, "linear"},
        {CheckCore::EmbeddingRetrieval::Fusion::rrf, "rrf"},
        {CheckCore::EmbeddingRetrieval::Fusion::dense, "dense"},
    }};
};
