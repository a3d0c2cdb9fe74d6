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

std::string defaultPage(AppUpdateChannel channel) {
    return channel == AppUpdateChannel::direct ? AppUpdatePlaces::makerRoot() : AppUpdatePlaces::appStorePage();
}

namespace AppUpdatePlaces {

std::string makerHost() {
    std::string host = QUORLAT_UPDATE_MAKER_HOST;
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return host;
}
std::string endpoint() { return "https://" + makerHost() + "/api/app-update"; }
std::string makerRoot() { return "https://" + makerHost() + "/"; }
std::string appStorePage() { return QUORLAT_UPDATE_APP_STORE_PAGE; }
std::string platform() { return QUORLAT_UPDATE_PLATFORM; }
std::string appVersion() { return QUORLAT_APP_VERSION; }

}  // namespace AppUpdatePlaces

}  // namespace QuorlatCheck
