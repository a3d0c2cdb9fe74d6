#include "CheckCore/Retrieval/Embeddings.h"

#include <cmath>

#include "CheckCore/Text/SHA256Digest.h"
#include "ReferenceHealth/Support/RecordFields.h"
#include "ReferenceHealth/Support/Unicode.h"

namespace CheckCore {

std::string Embeddings::textHash(std::string_view text) { return SHA256Digest::hex(text); }

std::string Embeddings::clip(std::string_view text) {
    // A text of at most 1500 bytes has at most 1500 characters.
    if (text.size() <= maxCharacters) return std::string(text);
    return Support::graphemePrefix(text, maxCharacters);
}

std::string Embeddings::queryText(std::string_view text, const std::optional<std::string>& instruction) {
    if (!instruction) return clip(text);
    return "Instruct: " + *instruction + "\nQuery: " + clip(text);
}

std::vector<float> Embeddings::normalized(const std::vector<float>& vector) {
    double sum = 0;
    for (float x : vector) sum += static_cast<double>(x) * static_cast<double>(x);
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
    return std::round(sum * 10000) / 10000;
}

namespace {

constexpr auto embeddingSpecFields =
    Support::recordFields("EmbeddingSpec", Support::NestedErrors::asIs, Support::field("model", &EmbeddingSpec::model),
                          Support::field("queryInstruction", &EmbeddingSpec::queryInstruction));

}  // namespace

// EmbeddingSpec

bool EmbeddingSpec::operator==(const EmbeddingSpec& o) const { return embeddingSpecFields.equal(*this, o); }
std::size_t EmbeddingSpec::hash() const { return embeddingSpecFields.hash(*this); }
Support::Json EmbeddingSpec::toJSON() const { return embeddingSpecFields.toJSON(*this); }
EmbeddingSpec EmbeddingSpec::fromJSON(const Support::Json& json) { return embeddingSpecFields.fromJSON(json); }

// EmbeddingRequest

EmbeddingRequest::EmbeddingRequest(Role role, std::string text)
    : id(Embeddings::textHash(text)), role(role), text(std::move(text)) {}

bool EmbeddingRequest::operator==(const EmbeddingRequest& o) const {
    return Support::fieldEqual(id, o.id) && role == o.role && Support::fieldEqual(text, o.text);
}

std::size_t EmbeddingRequest::hash() const {
    Support::Hasher h;
    h.add(id);
    h.combine(static_cast<std::size_t>(role));
    h.add(text);
    return h.value();
}

Support::Json EmbeddingRequest::toJSON() const {
    Support::Json j = Support::Json::object();
    j["id"] = id;
    j["role"] = Support::rawValueJSON(role);
    j["text"] = text;
    return j;
}

EmbeddingRequest EmbeddingRequest::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "EmbeddingRequest");
    auto role = Support::rawValueFromJSON<Role>(r.require("role"), r.where("role"));
    return EmbeddingRequest(r.string("id"), role, r.string("text"));
}

}  // namespace CheckCore
