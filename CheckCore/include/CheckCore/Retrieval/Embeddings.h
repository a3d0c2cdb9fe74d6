#pragma once
// The identity, cut and geometry of embedded texts: content-hash
// identifiers, the fixed 1500-character cut, query texts with an optional
// instruction, unit length and the rounded dot-product similarity; and the
// records that describe an embedding model and one text to embed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct Embeddings {
    Embeddings() = delete;

    // Characters (grapheme clusters) of a text that are ever embedded.
    static constexpr std::size_t maxCharacters = 1500;
    // The standard query instruction; builders of an EmbeddingSpec may put
    // it into queryInstruction, nothing does so automatically.
    static constexpr std::string_view defaultInstruction =
        "Given a sentence from a manuscript that cites a paper, retrieve the passage of the paper that "
        "supports the sentence";

    // SHA-256 of the text's UTF-8 bytes, 64 lower-case hex digits.
    static std::string textHash(std::string_view text);
    // The text, or its first 1500 characters when it is longer.
    static std::string clip(std::string_view text);
    // "Instruct: " + instruction + "\nQuery: " + clip(text) with an
    // instruction, clip(text) without.
    static std::string queryText(std::string_view text, const std::optional<std::string>& instruction);
    // The vector scaled to unit length (squares summed in double precision);
    // an empty or all-zero vector comes back unchanged.
    static std::vector<float> normalized(const std::vector<float>& vector);
    // The dot product in double precision, rounded to four decimals (halves
    // away from zero); 0 when the lengths differ.
    static double similarity(const std::vector<float>& a, const std::vector<float>& b);
};

// The embedding model a run uses.
struct EmbeddingSpec {
    std::string model;
    // Put in front of query texts; absent: queries are embedded as plain text.
    std::optional<std::string> queryInstruction;

    bool operator==(const EmbeddingSpec& other) const;
    std::size_t hash() const;
};

// One text to embed, named by the hash of its exact text.
struct EmbeddingRequest {
    enum class Role { query, passage };

    std::string id;
    Role role = Role::passage;
    std::string text;

    EmbeddingRequest() = default;
    EmbeddingRequest(std::string id, Role role, std::string text)
        : id(std::move(id)), role(role), text(std::move(text)) {}
    // The request for an already cut (and, for queries, instructed) text;
    // id = Embeddings::textHash(text).
    EmbeddingRequest(Role role, std::string text);

    bool operator==(const EmbeddingRequest& other) const;
    std::size_t hash() const;
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::EmbeddingRequest::Role> {
    static constexpr std::array<std::pair<CheckCore::EmbeddingRequest::Role, std::string_view>, 2> table{{
        {CheckCore::EmbeddingRequest::Role::query, "query"},
        {CheckCore::EmbeddingRequest::Role::passage, "passage"},
    }};
};
