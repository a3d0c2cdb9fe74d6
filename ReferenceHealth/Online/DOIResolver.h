#pragma once
// The DOI resolver's handle API: whether a DOI is registered.

#include <string>
#include <string_view>

#include "ReferenceHealth/Online/HealthExchange.h"
#include "ReferenceHealth/Online/HealthServices.h"

namespace ReferenceHealth::DOIResolver {

// base + "/api/handles/" + the DOI as path segments + "?type=URL".
std::string handleURL(std::string_view doi, std::string_view base = ServiceEndpoints::defaultDOIResolver);

// What a handle answer says about the DOI.
enum class HandleAnswer {
    registered,     // status 200 with "responseCode" 1
    notRegistered,  // status 404, or status 200 with "responseCode" 100
    unknown,        // status 200 with another whole "responseCode": the resolver read the question and gave no verdict
    unreadable,     // any other status, or a body that is not a JSON object with a whole "responseCode": no answer
};
HandleAnswer handleAnswer(const HealthResponse& response);

}  // namespace ReferenceHealth::DOIResolver
