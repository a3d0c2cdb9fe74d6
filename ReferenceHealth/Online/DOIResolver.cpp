#include "ReferenceHealth/Online/DOIResolver.h"

#include <cmath>

#include "QuorlatSupport/Json.h"
#include "ReferenceHealth/Online/PercentEncoding.h"
#include "ReferenceHealth/Online/ServiceJSON.h"

namespace ReferenceHealth::DOIResolver {

std::string handleURL(std::string_view doi, std::string_view base) {
    return std::string(trimmedBase(base)) + "/api/handles/" + pathEncodedDOI(doi) + "?type=URL";
}

HandleAnswer handleAnswer(const HealthResponse& response) {
    if (response.status == 404) return HandleAnswer::notRegistered;
    // A refusal (403), a bad request, a redirect that was not followed or a
    // server error says nothing about the DOI.
    if (response.status != 200) return HandleAnswer::unreadable;
    try {
        auto json = QuorlatSupport::tryParseJson(response.body);
        if (!json || !json->is_object()) return HandleAnswer::unreadable;
        const QuorlatSupport::Json* code = ServiceJSON::member(*json, "responseCode");
        // A code with a fraction is no code.
        if (!code || (code->is_number_float() && code->get<double>() != std::trunc(code->get<double>())))
            return HandleAnswer::unreadable;
        auto n = ServiceJSON::integer(*code);
        if (!n) return HandleAnswer::unreadable;
        if (*n == 1) return HandleAnswer::registered;
        if (*n == 100) return HandleAnswer::notRegistered;
        return HandleAnswer::unknown;
    } catch (...) {
        return HandleAnswer::unreadable;
    }
}

}  // namespace ReferenceHealth::DOIResolver
