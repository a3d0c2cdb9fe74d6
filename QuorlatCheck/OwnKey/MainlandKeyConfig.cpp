/*
 * Reads the region's model configuration out of a JSON object leniently. A malformed top-level
 * part falls back to its default. A model entry that lacks a required string, has a base address
 * that is not https with a host, names an unknown dialect or lists no usable model id is dropped
 * whole. current() then accepts the parsed configuration only when the cached answer exists, is
 * enabled, kept a model and is young enough. The region test combines the environment locale's
 * territory with the stored three-letter country, which recordStorefront writes from a time zone
 * through ICU.
 */
#include "QuorlatCheck/OwnKey/MainlandKeyConfig.h"

#include <curl/curl.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "CheckCore/Judges/OwnKeySecret.h"
#include "QuorlatSupport/Json.h"

namespace QuorlatCheck {

namespace {

using QuorlatSupport::Json;

std::string trimmed(const std::string& text) { return std::string(CheckCore::trimmingWhitespaceAndNewlines(text)); }

std::string upper(std::string text) {
    // Each byte goes through unsigned char so a byte above 127 never reaches std::toupper as a
    // negative value, which would be undefined behaviour.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A trimmed, non-empty string member; none otherwise.
std::optional<std::string> text(const Json& object, const char* key) {
    const auto found = object.find(key);
    // A member that is present but not a string (a number, say) gives none here instead of
    // reaching get<std::string>().
    if (found == object.end() || !found->is_string()) return std::nullopt;
    std::string value = trimmed(found->get<std::string>());
    if (value.empty()) return std::nullopt;
    return value;
}

// Deleter for the libcurl URL handle, so address() releases it on every return path.
struct URLFree {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

// The parts of an address: its scheme as written and whether it has a
// host; none when it does not parse.
struct Address {
    std::string scheme;
    bool hasHost = false;
};

std::optional<Address> address(const std::string& value) {
    std::unique_ptr<CURLU, URLFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, value.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    Address parts;
    const auto colon = value.find(':');
    parts.scheme = colon == std::string::npos ? "" : value.substr(0, colon);
    // The host as written: the authority after "//" up to the path, query
    // or fragment, without user information and port ("https:///v1" has
    // none, whatever a lenient parser makes of it).
    if (value.compare(colon + 1, 2, "//") == 0) {
        std::string authority = value.substr(colon + 3);
        authority = authority.substr(0, authority.find_first_of("/?#"));
        if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
        const auto port = authority.rfind(':');
        // A colon followed later by ']' lies inside an IPv6 literal, so it is kept: "[::1]:443"
        // becomes "[::1]", while "[::1]" stays whole.
        if (port != std::string::npos && authority.find(']', port) == std::string::npos) authority.erase(port);
        parts.hasHost = !authority.empty();
    }
    return parts;
}

// Unlike a model's base address, these links only need to parse: any scheme is accepted and no
// host is required.
std::optional<std::string> addressText(const Json& object, const char* key) {
    auto value = text(object, key);
    if (!value || !address(*value)) return std::nullopt;
    return value;
}

std::optional<MainlandKeyConfig::Model> modelOf(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    MainlandKeyConfig::Model model;
    const auto provider = text(object, "provider");
    const auto service = text(object, "service");
    const auto filing = text(object, "filing");
    const auto baseURL = text(object, "baseURL");
    if (!provider || !service || !filing || !baseURL) return std::nullopt;
    const auto parts = address(*baseURL);
    if (!parts || parts->scheme != "https" || !parts->hasHost) return std::nullopt;
    model.provider = *provider;
    model.service = *service;
    model.filing = *filing;
    model.baseURL = *baseURL;
    // A dialect that is absent, not a string or blank keeps the default "openai"; any other text
    // drops the whole model entry, not just the dialect.
    if (const auto found = object.find("dialect"); found != object.end() && found->is_string()) {
        const std::string dialect = trimmed(found->get<std::string>());
        if (!dialect.empty()) {
            if (dialect != "openai" && dialect != "anthropic") return std::nullopt;
            model.dialect = dialect;
        }
    }
    const auto models = object.find("models");
    if (models == object.end() || !models->is_array()) return std::nullopt;
    // A single non-string id drops the entry, while blank ids are skipped; an entry whose ids are
    // all blank ends empty and is dropped below.
    for (const Json& id : *models) {
        if (!id.is_string()) return std::nullopt;
        std::string value = trimmed(id.get<std::string>());
        if (!value.empty()) model.models.push_back(std::move(value));
    }
    if (model.models.empty()) return std::nullopt;
    return model;
}

}  // namespace

std::optional<MainlandKeyConfig> MainlandKeyConfig::fromJSON(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    MainlandKeyConfig config;
    // A missing or non-boolean "enabled" leaves the configuration switched off.
    if (const auto enabled = value.find("enabled"); enabled != value.end() && enabled->is_boolean())
        config.enabled = enabled->get<bool>();
    // Each bad entry is skipped on its own, so one malformed model does not cost the others.
    if (const auto models = value.find("models"); models != value.end() && models->is_array()) {
        for (const Json& entry : *models)
            if (auto model = modelOf(entry)) config.models.push_back(std::move(*model));
    }
    if (const auto terms = value.find("blockedTerms"); terms != value.end() && terms->is_array()) {
        for (const Json& term : *terms) {
            if (!term.is_string()) continue;
            std::string value = trimmed(term.get<std::string>());
            if (!value.empty()) config.blockedTerms.push_back(std::move(value));
        }
    }
    config.onlineNumber = text(value, "onlineNumber");
    config.termsURL = addressText(value, "termsURL");
    config.reportURL = addressText(value, "reportURL");
    // A non-integer count (7.5, "7") keeps the default 30. A count stored as unsigned above
    // INT64_MAX is clamped to it, and zero or negative counts become 1: -3 gives 1.
    if (const auto age = value.find("maxAgeDays"); age != value.end() && age->is_number_integer()) {
        const std::int64_t days =
            age->is_number_unsigned()
                ? static_cast<std::int64_t>(std::min<std::uint64_t>(age->get<std::uint64_t>(), INT64_MAX))
                : age->get<std::int64_t>();
        config.maxAgeDays = std::max<std::int64_t>(1, days);
    }
    return config;
}

std::optional<MainlandKeyConfig> MainlandKeyConfig::current(const std::optional<CachedUpdateAnswer>& cached,
                                                            std::chrono::system_clock::time_point now) {
    if (!cached || !cached->aiMainland || !cached->answeredAt) return std::nullopt;
    auto config = fromJSON(*cached->aiMainland);
    if (!config || !config->enabled || config->models.empty()) return std::nullopt;
    // An answer time after now, as with a clock set back, yields none instead of a negative age.
    if (now < *cached->answeredAt) return std::nullopt;
    // Whole days, without overflow for any stored count.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - *cached->answeredAt).count();
    const std::int64_t days = config->maxAgeDays;
    // For counts at or above INT64_MAX / 86,400 the product would overflow, so such configurations
    // never expire. With 30 days the limit is 2,592,000 seconds: an age of exactly that is kept,
    // and one second more is not.
    if (days < INT64_MAX / 86'400 && age > days * 86'400) return std::nullopt;
    return config;
}

std::optional<MainlandKeyConfig> MainlandKeyConfig::current(std::chrono::system_clock::time_point now) {
    return current(cachedUpdateAnswer()(), now);
}

// The locale is asked first, and the stored country only when the locale is not "CN". Locale "cn"
// gives true; locale "US" with stored "chn" also gives true.
bool MainlandKeyConfig::isMainland(const SettingsStore& settings, const std::optional<std::string>& localeRegion) {
    if (localeRegion && upper(*localeRegion) == "CN") return true;
    const auto stored = settings.optionalString(SettingsKey::storefront);
    return stored && upper(*stored) == "CHN";
}

bool MainlandKeyConfig::isMainland(const SettingsStore& settings) {
    return isMainland(settings, currentLocaleRegion());
}

std::optional<std::string> currentLocaleRegion() {
    // The first of the variables POSIX consults for messages that is set.
    const char* value = nullptr;
    // An empty variable counts as unset, so LC_ALL="" falls through to LC_MESSAGES.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    if (!value) return std::nullopt;
    std::string id(value);
    // "zh_CN.UTF-8@variant": the part before the codeset and modifier.
    id = id.substr(0, id.find_first_of(".@"));
    const icu::Locale locale(id.c_str());
    // A locale id without a territory, such as "en", yields an empty country and so none.
    const std::string region = locale.getCountry();
    if (region.empty()) return std::nullopt;
    return region;
}

std::optional<std::string> timeZoneCountry(const std::string& zoneID) {
    UErrorCode status = U_ZERO_ERROR;
    char region[8] = {};
    // An unknown zone id sets a failure status, which gives none.
    icu::TimeZone::getRegion(icu::UnicodeString::fromUTF8(zoneID), region, sizeof region, status);
    if (U_FAILURE(status) || std::string_view(region).size() != 2) return std::nullopt;
    // "001" (the world) and other numeric areas name no country.
    if (!std::isalpha(static_cast<unsigned char>(region[0]))) return std::nullopt;
    const icu::Locale locale("", region);
    // ICU maps the two-letter region to its three-letter code, "CN" to "CHN"; a region it cannot
    // map gives a code of another length, and none.
    const std::string country = locale.getISO3Country();
    if (country.size() != 3) return std::nullopt;
    return country;
}

std::optional<std::string> systemTimeZone() {
    // The returned zone is owned by the caller, so unique_ptr deletes it.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone) return std::nullopt;
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    // "Etc/Unknown" is ICU's id for a zone it could not detect.
    if (out.empty() || out == "Etc/Unknown") return std::nullopt;
    return out;
}

void recordStorefront(SettingsStore& settings, const std::optional<std::string>& zoneID) {
    if (!zoneID) return;
    // A zone of no country leaves the stored value untouched.
    if (const auto country = timeZoneCountry(*zoneID)) settings.set(SettingsKey::storefront, *country);
}

}  // namespace QuorlatCheck
