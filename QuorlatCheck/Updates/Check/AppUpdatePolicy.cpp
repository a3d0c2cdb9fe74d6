#include "QuorlatCheck/Updates/Check/AppUpdatePolicy.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace QuorlatCheck {

namespace {

std::vector<std::int64_t> versionNumbers(std::string_view text) {
    text = trimmedSpacesAndTabs(text);
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('.', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            if (piece.front() == '+') piece.remove_prefix(1);
            std::int64_t value = 0;
            const auto [rest, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (error != std::errc() || rest != piece.data() + piece.size() || piece.empty()) value = 0;
            numbers.push_back(value);
        }
        start = end + 1;
    }
    return numbers;
}

}  // namespace

std::string AppUpdatePolicy::Decision::dismissalKey() const {
    std::string key = version.value_or("");
    key += '+';
    if (build) key += std::to_string(*build);
    return key;
}

int AppUpdatePolicy::compareVersions(std::string_view a, std::string_view b) {
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::int64_t l = i < left.size() ? left[i] : 0;
        const std::int64_t r = i < right.size() ? right[i] : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

AppUpdatePolicy::Decision AppUpdatePolicy::decide(std::string_view version, std::optional<std::int64_t> build,
                                                  const AppUpdateInfo& info) {
    if (!AppUpdateInfo::versionText(version)) return Decision::none();
    std::optional<std::string> target = info.latestVersion;
    if (info.minimumVersion && (!target || compareVersions(*info.minimumVersion, *target) > 0))
        target = info.minimumVersion;
    std::optional<std::int64_t> targetBuild;
    if (build) {
        targetBuild = info.latestBuild;
        if (info.minimumBuild && (!targetBuild || *info.minimumBuild > *targetBuild)) targetBuild = info.minimumBuild;
    }
    const bool required = (info.minimumVersion && compareVersions(version, *info.minimumVersion) < 0) ||
                          (build && info.minimumBuild && *build < *info.minimumBuild);
    const bool recommended = (info.latestVersion && compareVersions(version, *info.latestVersion) < 0) ||
                             (build && info.latestBuild && *build < *info.latestBuild);
    if (!required && !recommended) return Decision::none();
    return Decision{required ? Kind::required : Kind::recommended, target, targetBuild, info.url};
}

const char* rawValue(AppUpdatePolicy::Kind kind) noexcept {
    switch (kind) {
        case AppUpdatePolicy::Kind::none: return "none";
        case AppUpdatePolicy::Kind::recommended: return "recommended";
        case AppUpdatePolicy::Kind::required: return "required";
    }
    return "none";
}

std::optional<AppUpdatePolicy::Kind> appUpdateKind(std::string_view raw) noexcept {
    for (auto kind : {AppUpdatePolicy::Kind::none, AppUpdatePolicy::Kind::recommended, AppUpdatePolicy::Kind::required})
        if (raw == rawValue(kind)) return kind;
    return std::nullopt;
}

}  // namespace QuorlatCheck
