#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "CheckCore/Judges/OwnKeyConnection.h"
#include "QuorlatSupport/Curl.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

const char* caseName(OwnKeyConnection::Failure failure) noexcept {
    using F = OwnKeyConnection::Failure;
    switch (failure) {
        case F::cancelled: return "cancelled";
        case F::timedOut: return "timedOut";
        case F::networkConnectionLost: return "networkConnectionLost";
        case F::cannotConnectToHost: return "cannotConnectToHost";
        case F::notConnectedToInternet: return "notConnectedToInternet";
        case F::dnsLookupFailed: return "dnsLookupFailed";
        case F::cannotFindHost: return "cannotFindHost";
        case F::secureConnectionFailed: return "secureConnectionFailed";
        case F::badServerResponse: return "badServerResponse";
        case F::other: return "other";
        case F::notHTTP: return "notHTTP";
    }
    return "unknown";
}

bool OwnKeyConnection::isTransient(Failure failure) noexcept {
    switch (failure) {
        case Failure::timedOut:
        case Failure::networkConnectionLost:
        case Failure::cannotConnectToHost:
        case Failure::notConnectedToInternet:
        case Failure::dnsLookupFailed:
        case Failure::cannotFindHost:
        case Failure::secureConnectionFailed:
        case Failure::badServerResponse: return true;
        default: return false;
    }
}

bool OwnKeyConnection::failsBeforeSending(Failure failure) noexcept {
    switch (failure) {
        case Failure::cannotConnectToHost:
        case Failure::notConnectedToInternet:
        case Failure::dnsLookupFailed:
        case Failure::cannotFindHost:
        case Failure::secureConnectionFailed: return true;
        default: return false;
    }
}

namespace {

using Failure = OwnKeyConnection::Failure;

struct EasyDeleter {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};

struct Exchange {
    std::string body;
    OwnKeyHeaders headers;
    bool tooLarge = false;
    bool timedOut = false;
    std::stop_token stop;
    std::chrono::steady_clock::duration inactivity{};
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    curl_off_t lastBytes = 0;
};

std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::size_t n = size * count;
    if (n > CurlOwnKeyConnection::maxReplyBytes - ex->body.size()) {
        ex->tooLarge = true;
        return 0;
    }
    ex->body.append(data, n);
    return n;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // A new status line (an interim 1xx answer came first) starts over.
    if (line.rfind("HTTP/", 0) == 0) {
        ex->headers.clear();
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    value = QuorlatSupport::trimmingSpacesAndTabs(value);
    if (name.empty() || !QuorlatSupport::isValidUTF8(name) || !QuorlatSupport::isValidUTF8(value)) return n;
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    ex->headers[key] = std::string(value);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* ex = static_cast<Exchange*>(user);
    if (ex->stop.stop_requested()) return 1;
    auto now = std::chrono::steady_clock::now();
    if (dlnow + ulnow != ex->lastBytes) {
        ex->lastBytes = dlnow + ulnow;
        ex->lastProgress = now;
    } else if (now - ex->lastProgress > ex->inactivity) {
        ex->timedOut = true;
        return 1;
    }
    return 0;
}

Failure failureOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return Failure::timedOut;
        case CURLE_COULDNT_CONNECT: return Failure::cannotConnectToHost;
        case CURLE_COULDNT_RESOLVE_HOST: return Failure::cannotFindHost;
        case CURLE_COULDNT_RESOLVE_PROXY: return Failure::dnsLookupFailed;
        case CURLE_SSL_CONNECT_ERROR: return Failure::secureConnectionFailed;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return Failure::networkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY: return Failure::badServerResponse;
        default: return Failure::other;
    }
}

std::string hostOf(const std::string& url, std::string& scheme) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    char* part = nullptr;
    std::string host;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK && part) host = part;
    curl_free(part);
    part = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) scheme = part;
    curl_free(part);
    return host;
}

}  // namespace

OwnKeyHTTPResponse CurlOwnKeyConnection::send(const OwnKeyHTTPRequest& request, std::stop_token stop) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (stop.stop_requested()) throw Error(Failure::cancelled, CURLE_ABORTED_BY_CALLBACK, "cancelled", false);

    std::string scheme;
    const std::string host = hostOf(request.url, scheme);
    const bool loopback = QuorlatSupport::Curl::isLoopbackHost(host);
    if (host.empty() || !(scheme == "https" || (scheme == "http" && loopback)))
        throw Error(Failure::other, CURLE_UNSUPPORTED_PROTOCOL, "not a usable address for the service", false);

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) throw Error(Failure::other, CURLE_FAILED_INIT, "cannot start an HTTP exchange", false);
    // The header list holds the key: it is freed with the exchange and
    // never logged (no verbose mode, no error text that quotes it).
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Expect:"));
    for (const auto& [name, value] : request.headers) {
        curl_slist* more = curl_slist_append(headers.get(), (name + ": " + value).c_str());
        if (!more) throw Error(Failure::other, CURLE_OUT_OF_MEMORY, "cannot build the request", false);
        headers.release();
        headers.reset(more);
    }
    Exchange ex;
    ex.stop = stop;
    const double silence = std::isfinite(request.timeout) && request.timeout > 0 ? request.timeout : 60.0;
    ex.inactivity =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(silence));

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (request.method == "GET" && request.body.empty()) {
        // A plain GET: no body, no content type.
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(silence * 1000)));
    if (std::isfinite(sessionTimeout_) && sessionTimeout_ > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(sessionTimeout_ * 1000)));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
    if (loopback) curl_easy_setopt(c, CURLOPT_PROXY, "");

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        // Whether any of the request went out (its header lines count).
        long requestBytes = 0;
        curl_off_t bodyBytes = 0;
        curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestBytes);
        curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &bodyBytes);
        const bool sent = requestBytes > 0 || bodyBytes > 0;
        if (stop.stop_requested()) throw Error(Failure::cancelled, CURLE_ABORTED_BY_CALLBACK, "cancelled", sent);
        if (ex.timedOut) throw Error(Failure::timedOut, CURLE_OPERATION_TIMEDOUT, "timed out", sent);
        if (ex.tooLarge) throw Error(Failure::other, CURLE_WRITE_ERROR, "the answer is too large", sent);
        // curl's own text, never its error buffer (which may quote the URL).
        throw Error(failureOf(code), static_cast<int>(code), curl_easy_strerror(code), sent);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 100 || status > 999) throw Error(Failure::notHTTP, 0, "the answer is not HTTP");
    OwnKeyHTTPResponse response;
    response.status = static_cast<int>(status);
    response.headers = std::move(ex.headers);
    response.body = std::move(ex.body);
    return response;
}

}  // namespace CheckCore
