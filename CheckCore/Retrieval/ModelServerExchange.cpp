#include "CheckCore/Retrieval/ModelServerExchange.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Curl.h"

namespace CheckCore {

const char* caseName(ModelServerExchange::Failure failure) noexcept {
    switch (failure) {
        case ModelServerExchange::Failure::transport: return "transport";
        case ModelServerExchange::Failure::insecure: return "insecure";
    }
    return "unknown";
}

namespace {

namespace Curl = QuorlatSupport::Curl;
using Curl::EasyDeleter;
using Curl::isLoopbackHost;
using Curl::ListDeleter;
using Curl::lowerASCII;
using Curl::UrlDeleter;
using Curl::urlPart;

using Failure = ModelServerExchange::Failure;
using ExchangeError = ModelServerExchange::Error;

// Resolved endpoint: the URL and whether it points at this machine.
struct Endpoint {
    std::string url;
    bool loopback = false;
};

Endpoint resolveEndpoint(const std::string& baseURL, std::string_view endpointPath) {
    Curl::initOnce();
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, baseURL.c_str(), 0) != CURLUE_OK)
        throw ExchangeError(Failure::insecure, "not a usable URL: " + baseURL);
    std::string scheme = lowerASCII(urlPart(url.get(), CURLUPART_SCHEME));
    std::string host = urlPart(url.get(), CURLUPART_HOST);
    bool loopback = isLoopbackHost(host);
    if (scheme != "https" && !(scheme == "http" && loopback))
        throw ExchangeError(Failure::insecure,
                            "the model server must use https unless it is on this machine: " + baseURL);
    std::string path = urlPart(url.get(), CURLUPART_PATH);
    if (path.empty() || path.back() != '/') path += '/';
    path += endpointPath;
    if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK)
        throw ExchangeError(Failure::insecure, "not a usable URL: " + baseURL);
    return Endpoint{urlPart(url.get(), CURLUPART_URL), loopback};
}

// State shared with libcurl's callbacks for one exchange.
struct Exchange {
    std::string reply;
    std::size_t cap = ModelServerExchange::maxReplyBytes;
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
    if (n > ex->cap - ex->reply.size()) {
        ex->tooLarge = true;
        return 0;
    }
    ex->reply.append(data, n);
    return n;
}

// Called by libcurl at least about once a second: cancellation and the
// inactivity time-out.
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

}  // namespace

std::string ModelServerExchange::endpoint(const std::string& baseURL, std::string_view path) {
    return resolveEndpoint(baseURL, path).url;
}

ModelServerExchange::Reply ModelServerExchange::post(const std::string& baseURL, std::string_view path,
                                                     const std::string& body, double timeout, std::stop_token stop,
                                                     std::size_t replyCap) {
    QuorlatSupport::throwIfCancelled(stop);
    Endpoint target = resolveEndpoint(baseURL, path);

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) throw ExchangeError(Failure::transport, "cannot start an HTTP exchange");
    std::unique_ptr<curl_slist, ListDeleter> headers;
    {
        curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
        if (list) list = curl_slist_append(list, "Expect:");
        headers.reset(list);
    }
    Exchange ex;
    ex.stop = stop;
    ex.cap = replyCap;
    double seconds = std::isfinite(timeout) && timeout > 0 ? timeout : 60.0;
    ex.inactivity =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    char errorText[CURL_ERROR_SIZE] = {0};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(seconds * 1000)));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // A server on this machine is reached directly, never through a proxy.
    if (target.loopback) curl_easy_setopt(c, CURLOPT_PROXY, "");

    CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        if (stop.stop_requested()) throw QuorlatSupport::Cancelled();
        if (ex.timedOut) throw ExchangeError(Failure::transport, "timed out: " + target.url);
        if (ex.tooLarge) throw ExchangeError(Failure::transport, "reply too large: " + target.url);
        std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
        throw ExchangeError(Failure::transport, detail + ": " + target.url);
    }
    Reply reply;
    reply.url = target.url;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(ex.reply);
    return reply;
}

}  // namespace CheckCore
