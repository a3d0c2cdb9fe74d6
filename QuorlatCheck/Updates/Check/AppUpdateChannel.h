#pragma once
// How this copy of the application is distributed, and the build's fixed
// places of the maker: its host (the update-information endpoint, the update
// host accepted on the direct channel and the direct channel's default
// page), the store pages and the platform the feed is read for. A build
// that names no maker's site has no maker's host: it has no endpoint to
// ask and no maker's page to open.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace QuorlatCheck {

enum class AppUpdateChannel { appStore, direct };

inline constexpr std::array<AppUpdateChannel, 2> allAppUpdateChannels{AppUpdateChannel::appStore,
                                                                      AppUpdateChannel::direct};

// "appStore", "direct".
const char* rawValue(AppUpdateChannel channel) noexcept;
std::optional<AppUpdateChannel> appUpdateChannel(std::string_view raw) noexcept;

namespace AppUpdatePlaces {
// The maker's host as the build names it, lower case ("example.org"); empty
// when the build names no maker's site.
std::string makerHost();
// "https://<maker host>/api/app-update"; none without a maker's host.
std::optional<std::string> endpoint(std::string_view makerHost = AppUpdatePlaces::makerHost());
// "https://<maker host>/"; none without a maker's host.
std::optional<std::string> makerRoot(std::string_view makerHost = AppUpdatePlaces::makerHost());
// The store's and the test-distribution service's web hosts.
inline constexpr char appStoreHost[] = "apps.apple.com";
inline constexpr char testFlightHost[] = "testflight.apple.com";
// The application's page in the store.
std::string appStorePage();
// The platform identifier read under "platforms" ("check-linux" unless the
// build says otherwise).
std::string platform();
}  // namespace AppUpdatePlaces

// The page opened for an update when a decision carries no address: the
// maker's root page on the direct channel (none without a maker's host),
// the application's store page on the other.
std::optional<std::string> defaultPage(AppUpdateChannel channel,
                                       std::string_view makerHost = AppUpdatePlaces::makerHost());

}  // namespace QuorlatCheck
