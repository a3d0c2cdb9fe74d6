#pragma once
// The hosted model services for which the user may enter an own API key: a
// built-in list (one provider) with each provider's request dialect, API
// address, key page, key shape and models. Also the key-shape test and the
// masked display form of a key, and the request that tests a key.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Judges/OwnKeyDialect.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

struct OwnKeyModel {
    std::string id;    // sent to the service
    std::string name;  // shown
    bool operator==(const OwnKeyModel&) const = default;
};

struct OwnKeyProvider {
    enum class Dialect { anthropic };

    std::string id;  // in settings keys and for the dialect factory
    std::string name;
    Dialect dialect = Dialect::anthropic;
    std::string baseURL;  // request paths are appended to it
    std::string keyPage;  // where the user creates a key
    std::vector<std::string> keyPrefixes;
    std::vector<OwnKeyModel> models;  // in display order; the first is the default

    bool operator==(const OwnKeyProvider&) const = default;

    // The built-in provider of the Messages API ("anthropic").
    static const OwnKeyProvider& anthropic();
    // The built-in providers (one).
    static const std::vector<OwnKeyProvider>& all();
    // The built-in provider with exactly this id.
    static std::optional<OwnKeyProvider> find(std::string_view id);

    // The model with exactly this id.
    std::optional<OwnKeyModel> model(std::string_view id) const;

    // Trimmed of white space and line breaks, at least 20 characters long,
    // beginning with one of the key prefixes and free of white space.
    bool looksLikeKey(std::string_view key) const;

    // The request that tests a key: GET on the base address, "models" and
    // the model id, with the trimmed key and the API version as headers, a
    // 20-second time-out and no body.
    CheckCore::OwnKeyHTTPRequest keyTestRequest(std::string_view model, std::string_view key) const;
    static constexpr double keyTestTimeout = 20;
};

// How a key is shown: the vendor's prefix (else its first three
// characters), an ellipsis and its last four characters; eight bullets for
// a key shorter than 12 characters.
std::string maskedKey(std::string_view key);

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::OwnKeyProvider::Dialect> {
    static constexpr std::array<std::pair<QuorlatCheck::OwnKeyProvider::Dialect, std::string_view>, 1> table{{
        {QuorlatCheck::OwnKeyProvider::Dialect::anthropic, "anthropic"},
    }};
};
