#include "QuorlatCheck/Updates/Check/AppUpdateChecker.h"

#include <curl/curl.h>

#include <stdexcept>

#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Support/AppVersion.h"
#include "QuorlatSupport/Curl.h"
#include "QuorlatSupport/ISO8601.h"
#include "QuorlatSupport/Json.h"

namespace QuorlatCheck {

using QuorlatSupport::Json;

namespace {

constexpr std::size_t maxFeedBytes = 1'048'576;

std::optional<AppUpdateChecker::Clock::time_point> storedDate(const SettingsStore* store, const char* key) {
    if (!store || !store->isStored(key)) return std::nullopt;
    const auto text = store->optionalString(key);
    if (!text) return std::nullopt;
    return QuorlatSupport::parseISO8601(*text);
}

std::optional<std::string> storedAnswerText(const SettingsStore* store) {
    if (!store || !store->isStored(SettingsKey::appUpdateAnswer)) return std::nullopt;
    return store->optionalString(SettingsKey::appUpdateAnswer);
}

struct Received {
    std::string body;
    bool tooLarge = false;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    const size_t n = size * count;
    if (received->body.size() + n > maxFeedBytes) {
        received->tooLarge = true;
        return 0;
    }
    received->body.append(data, n);
    return n;
}

}  // namespace

UpdateFeedResponse sendUpdateFeedRequest(const UpdateFeedRequest& request) {
    using namespace QuorlatSupport;
    Curl::initOnce();
    Curl::Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK)
        throw std::runtime_error("not an address");
    const std::string scheme = Curl::lowerASCII(Curl::urlPart(url.get(), CURLUPART_SCHEME));
    const std::string host = Curl::urlPart(url.get(), CURLUPART_HOST);
    if (!(scheme == "https" || (scheme == "http" && Curl::isLoopbackHost(host))))
        throw std::runtime_error("only https is asked");
    Curl::Easy easy(curl_easy_init());
    if (!easy) throw std::runtime_error("no transfer handle");
    Received received;
    Curl::HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        curl_slist* next = curl_slist_append(headers.get(), (name + ": " + value).c_str());
        if (!next) throw std::runtime_error("no header list");
        (void)headers.release();
        headers.reset(next);
    }
    // Never an answer from a cache on the way.
    curl_slist* next = curl_slist_append(headers.get(), "Cache-Control: no-cache");
    if (next) {
        (void)headers.release();
        headers.reset(next);
    }
    curl_easy_setopt(easy.get(), CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count() * 1000));
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &received);
    const CURLcode code = curl_easy_perform(easy.get());
    if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    UpdateFeedResponse response;
    if (status > 0) response.status = status;
    response.body = std::move(received.body);
    return response;
}

std::string AppUpdateChecker::clientHeader() const {
    std::string header = platform + "/" + version;
    if (build) header += " (" + std::to_string(*build) + ")";
    return header;
}

std::optional<std::string> AppUpdateChecker::trimmedAnswer(std::string_view body, std::string_view platform) {
    const auto document = QuorlatSupport::tryParseJson(body);
    if (!document || !document->is_object()) return std::nullopt;
    const auto platforms = document->find("platforms");
    if (platforms == document->end() || !platforms->is_object()) return std::nullopt;
    const auto entry = platforms->find(std::string(platform));
    Json kept = (entry != platforms->end() && entry->is_object()) ? *entry : Json::object();
    Json trimmed = Json::object();
    trimmed["platforms"] = Json::object();
    trimmed["platforms"][std::string(platform)] = std::move(kept);
    try {
        return QuorlatSupport::dumpJson(trimmed);
    } catch (...) {
        return std::nullopt;
    }
}

void AppUpdateChecker::fetch(Clock::time_point now) const {
    if (!defaults) return;
    const std::string stamp = QuorlatSupport::formatISO8601(now);
    defaults->set(SettingsKey::appUpdateCheckedAt, stamp);
    UpdateFeedRequest request;
    request.url = endpoint;
    request.headers = {{"Accept", "application/json"}, {"X-Quorlat-Client", clientHeader()}};
    UpdateFeedResponse response;
    try {
        if (!send) return;
        response = send(request);
    } catch (...) {
        return;
    }
    if (!response.status || *response.status != 200) return;
    const auto trimmed = trimmedAnswer(response.body, platform);
    if (!trimmed) return;
    defaults->set(SettingsKey::appUpdateAnswer, *trimmed);
    defaults->set(SettingsKey::appUpdateAnsweredAt, stamp);
}

std::optional<AppUpdateInfo> AppUpdateChecker::cachedInfo() const {
    const auto text = storedAnswerText(defaults);
    if (!text) return std::nullopt;
    try {
        return AppUpdateInfo::fromData(*text, platform, channel, makerHost);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<AppUpdateChecker::Clock::time_point> AppUpdateChecker::checkedAt() const {
    return storedDate(defaults, SettingsKey::appUpdateCheckedAt);
}

std::optional<AppUpdateChecker::Clock::time_point> AppUpdateChecker::answeredAt() const {
    return storedDate(defaults, SettingsKey::appUpdateAnsweredAt);
}

std::optional<AppUpdatePolicy::Decision> AppUpdateChecker::pendingNotice() const {
    const auto info = cachedInfo();
    if (!info) return std::nullopt;
    auto decision = AppUpdatePolicy::decide(version, build, *info);
    if (decision.kind != AppUpdatePolicy::Kind::recommended) return std::nullopt;
    if (defaults && defaults->isStored(SettingsKey::appUpdateDismissed) &&
        defaults->optionalString(SettingsKey::appUpdateDismissed) == decision.dismissalKey())
        return std::nullopt;
    return decision;
}

std::optional<StoredUpdateAnswer> AppUpdateChecker::storedAnswer() const {
    const auto info = cachedInfo();
    if (!info) return std::nullopt;
    return StoredUpdateAnswer{info->aiMainland, answeredAt()};
}

bool AppUpdateChecker::isDue(std::optional<Clock::time_point> checkedAt, Clock::time_point now) {
    if (!checkedAt) return true;
    if (*checkedAt > now) return true;
    return now - *checkedAt >= interval;
}

std::optional<AppUpdateChecker> AppUpdateChecker::reader(SettingsStore& store) {
    const auto endpoint = AppUpdatePlaces::endpoint();
    if (!endpoint) return std::nullopt;
    AppUpdateChecker checker;
    checker.endpoint = *endpoint;
    checker.makerHost = AppUpdatePlaces::makerHost();
    checker.platform = AppUpdatePlaces::platform();
    checker.channel = AppUpdateChannel::direct;
    checker.version = appVersion();
    checker.defaults = &store;
    return checker;
}

std::optional<AppUpdateChecker> AppUpdateChecker::live(bool testLaunch, SettingsStore& store) {
    if (testLaunch) return std::nullopt;
    std::optional<AppUpdateChecker> checker = reader(store);
    if (checker) checker->send = sendUpdateFeedRequest;
    return checker;
}

}  // namespace QuorlatCheck
