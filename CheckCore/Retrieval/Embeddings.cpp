/*
 * Small helpers for embedding vectors, plus the record forms of EmbeddingSpec and
 * EmbeddingRequest. A text's id is its SHA-256 hex digest. Query text is clipped and optionally
 * wrapped in an instruction, and vectors are scaled to unit length. Similarity is a dot product
 * rounded to four decimals, which equals the cosine when both sides are unit vectors.
 */
#include "CheckCore/Retrieval/Embeddings.h"

#include <cmath>

#include "CheckCore/Retrieval/JSONForms.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "QuorlatSupport/RecordFields.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

// Equal texts always get the same id. The request constructor sets its id from this, so identical
// texts share one stored vector.
std::string Embeddings::textHash(std::string_view text) { return SHA256Digest::hex(text); }

std::string Embeddings::clip(std::string_view text) {
    // A text of at most 1500 bytes has at most 1500 characters.
    if (text.size() <= maxCharacters) return std::string(text);
    return QuorlatSupport::graphemePrefix(text, maxCharacters);
}

std::string Embeddings::queryText(std::string_view text, const std::optional<std::string>& instruction) {
    if (!instruction) return clip(text);
    // Only the text is clipped, not the instruction, so the result can be longer than the clip
    // limit.
    return "Instruct: " + *instruction + "\nQuery: " + clip(text);
}

std::vector<float> Embeddings::normalized(const std::vector<float>& vector) {
    double sum = 0;
    for (float x : vector) sum += static_cast<double>(x) * static_cast<double>(x);
    // Catches both a zero sum and NaN, returning the input unchanged. Example: {3, 4} sums to 25
    // and gives a factor of 0.2, so the result is {0.6, 0.8}.
    if (!(sum > 0)) return vector;
    auto factor = static_cast<float>(1.0 / std::sqrt(sum));
    std::vector<float> out(vector);
    for (float& x : out) x *= factor;
    return out;
}

double Embeddings::similarity(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += static_cast<double>(a[i]) * static_cast<double>(b[i]);
    // Rounds to four decimals: 0.123456 becomes 1234.56, rounds to 1235, then gives 0.1235.
    // Vectors of different lengths score 0 instead of failing.
    return std::round(sum * 10000) / 10000;
}

namespace {

constexpr auto embeddingSpecFields = QuorlatSupport::recordFields(
    "EmbeddingSpec", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("model", &EmbeddingSpec::model),
    QuorlatSupport::field("queryInstruction", &EmbeddingSpec::queryInstruction));

}  // namespace

// EmbeddingSpec

bool EmbeddingSpec::operator==(const EmbeddingSpec& o) const { return embeddingSpecFields.equal(*this, o); }
std::size_t EmbeddingSpec::hash() const { return embeddingSpecFields.hash(*this); }
QuorlatSupport::Json toJSON(const EmbeddingSpec& record) { return embeddingSpecFields.toJSON(record); }
EmbeddingSpec fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<EmbeddingSpec>) {
    return embeddingSpecFields.fromJSON(json);
}

// EmbeddingRequest

EmbeddingRequest::EmbeddingRequest(Role role, std::string text)
    : id(Embeddings::textHash(text)), role(role), text(std::move(text)) {}

bool EmbeddingRequest::operator==(const EmbeddingRequest& o) const {
    return QuorlatSupport::fieldEqual(id, o.id) && role == o.role && QuorlatSupport::fieldEqual(text, o.text);
}

std::size_t EmbeddingRequest::hash() const {
    QuorlatSupport::Hasher h;
    h.add(id);
    h.combine(static_cast<std::size_t>(role));
    h.add(text);
    return h.value();
}

QuorlatSupport::Json toJSON(const EmbeddingRequest& record) {
    QuorlatSupport::Json j = QuorlatSupport::Json::object();
    j["id"] = record.id;
    j["role"] = QuorlatSupport::rawValueJSON(record.role);
    j["text"] = record.text;
    return j;
}

EmbeddingRequest fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<EmbeddingRequest>) {
    QuorlatSupport::JsonReader r(json, "EmbeddingRequest");
    auto role = QuorlatSupport::rawValueFromJSON<EmbeddingRequest::Role>(r.require("role"), r.where("role"));
    // The id is passed on as stored, alongside the text, not computed again here.
    return EmbeddingRequest(r.string("id"), role, r.string("text"));
}

}  // namespace CheckCore
