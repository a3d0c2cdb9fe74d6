#include "QuorlatCheck/Updates/Check/AppUpdateChannel.h"

namespace QuorlatCheck {

const char* rawValue(AppUpdateChannel channel) noexcept {
    switch (channel) {
        case AppUpdateChannel::appStore: return "appStore";
        case AppUpdateChannel::direct: return "direct";
    }
    return "direct";
}

std::optional<AppUpdateChannel> appUpdateChannel(std::string_view raw) noexcept {
    for (AppUpdateChannel channel : allAppUpdateChannels)
        if (raw == rawValue(channel)) return channel;
    return std::nullopt;
}

std::optional<std::string> defaultPage(AppUpdateChannel channel, std::string_view makerHost) {
    if (channel == AppUpdateChannel::direct) return AppUpdatePlaces::makerRoot(makerHost);
    return AppUpdatePlaces::appStorePage();
}

namespace AppUpdatePlaces {

std::string makerHost() {
    std::string host = QUORLAT_UPDATE_MAKER_HOST;
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return host;
}
std::optional<std::string> endpoint(std::string_view makerHost) {
    if (makerHost.empty()) return std::nullopt;
    return "https://" + std::string(makerHost) + "/api/app-update";
}
std::optional<std::string> makerRoot(std::string_view makerHost) {
    if (makerHost.empty()) return std::nullopt;
    return "https://" + std::string(makerHost) + "/";
}
std::string appStorePage() { return QUORLAT_UPDATE_APP_STORE_PAGE; }
std::string platform() { return QUORLAT_UPDATE_PLATFORM; }

}  // namespace AppUpdatePlaces

}  // namespace QuorlatCheck
