#pragma once
// The update policy: from the running version and build and this platform's
// update information to one decision (none, recommended or required) with
// the version, build and address to offer. Pure: no I/O, no clock, no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuorlatCheck/Updates/Check/AppUpdateInfo.h"

namespace QuorlatCheck {

struct AppUpdatePolicy {
    AppUpdatePolicy() = delete;

    enum class Kind { none, recommended, required };

    struct Decision {
        Kind kind = Kind::none;
        // The greater of the feed's latest and minimum versions.
        std::optional<std::string> version;
        // Only when the running build is known.
        std::optional<std::int64_t> build;
        // The feed's accepted address, unchanged.
        std::optional<std::string> url;

        bool operator==(const Decision&) const = default;

        static Decision none() { return {}; }
        // The version text (empty without one), "+", the build in decimal
        // when there is one: "2.1+", "2.1+318", "+7".
        std::string dismissalKey() const;
    };

    // -1, 0 or 1 as a is less than, equal to or greater than b: outer spaces
    // and tabs ignored, empty pieces dropped, a piece that is no signed
    // 64-bit decimal counts as 0, missing positions as 0.
    static int compareVersions(std::string_view a, std::string_view b);

    static Decision decide(std::string_view version, std::optional<std::int64_t> build, const AppUpdateInfo& info);
};

// "none", "recommended", "required".
const char* rawValue(AppUpdatePolicy::Kind kind) noexcept;
std::optional<AppUpdatePolicy::Kind> appUpdateKind(std::string_view raw) noexcept;

}  // namespace QuorlatCheck
