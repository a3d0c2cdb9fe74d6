#pragma once
// One HTTP GET of the health run and its answer: which service it asks, the
// complete address with its headers, and the status, headers and body that
// came back. Header names of an answer are always lower case.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QuorlatSupport/RawValue.h"

namespace ReferenceHealth {

enum class HealthService { crossref, openAlex, doiOrg };

struct HealthRequest {
    std::string url;                             // complete, query included
    std::map<std::string, std::string> headers;  // sent as given
    HealthService service = HealthService::crossref;

    bool operator==(const HealthRequest& other) const = default;
    std::size_t hash() const;
};

class HealthResponse {
public:
    HealthResponse() = default;
    // Lower-cases every header name; of two names that become equal, the
    // value met first is kept.
    HealthResponse(int status, const std::map<std::string, std::string>& headers, std::string body);
    template <typename Pairs>
    static HealthResponse fromPairs(int status, const Pairs& headers, std::string body) {
        HealthResponse r;
        r.status = status;
        for (const auto& [name, value] : headers) r.headers.try_emplace(lowercasedName(name), value);
        r.body = std::move(body);
        return r;
    }

    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case name -> value
    std::string body;

    // The value of a header, whatever the letter case of the name asked for.
    std::optional<std::string> header(std::string_view name) const;
    // The header's value, trimmed, read as a decimal number (optional sign,
    // digits, point, exponent); nothing when absent, not a number, or not
    // finite.
    std::optional<double> number(std::string_view name) const;

    static std::string lowercasedName(std::string_view name);
};

// A whole text read as a finite decimal number with an optional sign, as
// services write numbers in headers; nothing for anything else.
std::optional<double> readDecimal(std::string_view text) noexcept;

}  // namespace ReferenceHealth

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::HealthService> {
    using S = ReferenceHealth::HealthService;
    static constexpr std::array<std::pair<S, std::string_view>, 3> table{{
        {S::crossref, "crossref"},
        {S::openAlex, "openalex"},
        {S::doiOrg, "doi_org"},
    }};
};
