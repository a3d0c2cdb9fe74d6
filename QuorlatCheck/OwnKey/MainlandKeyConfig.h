#pragma once
// Mainland China is treated apart: there the own key for the hosted model
// service is not offered. The region is recognised by the locale's
// territory or by the stored three-letter country ("check.storefront"),
// which recordStorefront() takes from the system time zone. The maker's
// update answer may carry a configuration of locally filed model services
// for that region ("aiMainland"); it is read, compared and aged here, and
// nothing acts on its services.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuorlatCheck/OwnKey/CachedUpdateAnswer.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatSupport/Json.h"

namespace QuorlatCheck {

namespace SettingsKey {
inline constexpr char storefront[] = "check.storefront";
}  // namespace SettingsKey

struct MainlandKeyConfig {
    struct Model {
        std::string provider;
        std::string service;
        std::string filing;
        std::string baseURL;              // https with a host
        std::string dialect = "openai";   // "openai" or "anthropic"
        std::vector<std::string> models;  // never empty
        bool operator==(const Model&) const = default;
    };

    bool enabled = false;
    std::vector<Model> models;  // those that passed their checks
    std::vector<std::string> blockedTerms;
    std::optional<std::string> onlineNumber;
    std::optional<std::string> termsURL;
    std::optional<std::string> reportURL;
    std::int64_t maxAgeDays = 30;  // at least 1

    bool operator==(const MainlandKeyConfig&) const = default;

    // The configuration of a JSON object; none for any other value.
    // Malformed parts are dropped or read as their defaults.
    static std::optional<MainlandKeyConfig> fromJSON(const QuorlatSupport::Json& value);

    // The kept configuration that is in force: enabled, with a model, its
    // answer time stored, not in the future and at most maxAgeDays old.
    static std::optional<MainlandKeyConfig> current(const std::optional<CachedUpdateAnswer>& cached,
                                                    std::chrono::system_clock::time_point now);
    // The same over the application's kept answer.
    static std::optional<MainlandKeyConfig> current(std::chrono::system_clock::time_point now);

    // The locale's territory is "CN", or the stored country is "CHN" (both
    // compared in upper case).
    static bool isMainland(const SettingsStore& settings, const std::optional<std::string>& localeRegion);
    // The same with the process locale's territory.
    static bool isMainland(const SettingsStore& settings);
};

// The territory of the process locale (from the environment: LC_ALL,
// LC_MESSAGES, LANG); none without one.
std::optional<std::string> currentLocaleRegion();

// The three-letter country of a time zone ("Asia/Shanghai" gives "CHN");
// none for a zone of no country ("UTC") or one not known.
std::optional<std::string> timeZoneCountry(const std::string& zoneID);
// The system time zone's identifier; none when it cannot be told.
std::optional<std::string> systemTimeZone();

// Stores the system time zone's country under "check.storefront" when it
// has one; changes nothing otherwise, so the last known country counts on.
void recordStorefront(SettingsStore& settings, const std::optional<std::string>& zoneID = systemTimeZone());

}  // namespace QuorlatCheck
