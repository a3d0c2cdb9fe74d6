#pragma once
// The core's DOI operations: normalising one DOI text and finding every DOI
// in a free text. (The reference side keeps a separate normaliser with its
// own rules.)

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CheckCore {

struct DOI {
    DOI() = delete;

    // The DOI resolver's host and its legacy alias, as prefixes to strip.
    static constexpr std::string_view resolverHost = "doi.org";
    static constexpr std::string_view legacyResolverHost = "dx.doi.org";

    // The normalised DOI ("10.", a registrant of at least four digits, "/"
    // and a suffix that is not empty, lower-cased), or nothing when the text
    // is not a DOI or holds a control character.
    static std::optional<std::string> normalize(std::string_view text);

    // Every DOI in the text, normalised, in order of occurrence; duplicates
    // kept. A match that does not normalise (one holding a control
    // character, say) is left out.
    static std::vector<std::string> find(std::string_view text);
};

}  // namespace CheckCore
