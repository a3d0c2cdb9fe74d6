#include "ReferenceHealth/Online/DOIResolver.h"

#include <cmath>

#include "ReferenceHealth/Online/PercentEncoding.h"
#include "ReferenceHealth/Online/ServiceJSON.h"

namespace ReferenceHealth::DOIResolver {

std::string handleURL(std::string_view doi, std::string_view base) {
    return std::string(trimmedBase(base)) + "/api/handles/" + pathEncodedDOI(doi) + "?type=URL";
}

std::optional<bool> handleRegistered(const HealthResponse& response) {
    if (response.status == 404) return false;
    if (response.status != 200) return std::nullopt;
    try {
        auto json = QuorlatSupport::tryParseJson(response.body);
        if (!json || !json->is_object()) return std::nullopt;
        const QuorlatSupport::Json* code = ServiceJSON::member(*json, "responseCode");
        // A code with a fraction is no code.
        if (!code || (code->is_number_float() && code->get<double>() != std::trunc(code->get<double>())))
            return std::nullopt;
        auto n = ServiceJSON::integer(*code);
        if (n == 1) return true;
        if (n == 100) return false;
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace ReferenceHealth::DOIResolver
