#include "ReferenceHealth/Online/HealthServices.h"

// QUORLAT_MAKER_SITE (empty when the build names no site) and
// QUORLAT_VERSION come from the build.

namespace ReferenceHealth {

std::string_view makerSite() noexcept { return QUORLAT_MAKER_SITE; }

std::string_view buildVersion() noexcept { return QUORLAT_VERSION; }

std::string userAgent(std::string_view appVersion, std::string_view site) {
    std::string agent = "QuorlatCheck/" + std::string(appVersion);
    if (!site.empty()) agent += " (" + std::string(site) + ")";
    return agent;
}

std::map<std::string, std::string> serviceHeaders(std::string_view appVersion) {
    return {{"User-Agent", userAgent(appVersion)}, {"Accept", "application/json"}};
}

std::string_view trimmedBase(std::string_view base) noexcept {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return base;
}

}  // namespace ReferenceHealth
