#pragma once
// The DOI resolver's handle API: whether a DOI is registered.

#include <optional>
#include <string>
#include <string_view>

#include "ReferenceHealth/Online/HealthExchange.h"
#include "ReferenceHealth/Online/HealthServices.h"

namespace ReferenceHealth::DOIResolver {

// base + "/api/handles/" + the DOI as path segments + "?type=URL".
std::string handleURL(std::string_view doi, std::string_view base = ServiceEndpoints::defaultDOIResolver);

// true: registered ("responseCode" 1); false: not registered (status 404,
// or "responseCode" 100); nothing: unknown (other codes, other statuses,
// a body that is not a JSON object).
std::optional<bool> handleRegistered(const HealthResponse& response);

}  // namespace ReferenceHealth::DOIResolver
