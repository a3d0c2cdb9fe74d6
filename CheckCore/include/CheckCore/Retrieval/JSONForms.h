#pragma once
// The JSON forms of the Retrieval area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/Retrieval/Embeddings.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

QuorlatSupport::Json toJSON(const EmbeddingSpec& record);
EmbeddingSpec fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<EmbeddingSpec>);

QuorlatSupport::Json toJSON(const EmbeddingRequest& record);
EmbeddingRequest fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<EmbeddingRequest>);

}  // namespace CheckCore
