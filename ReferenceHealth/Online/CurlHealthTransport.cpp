#include "ReferenceHealth/Online/CurlHealthTransport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include <curl/curl.h>

#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Curl.h"
#include "QuorlatSupport/Unicode.h"

namespace ReferenceHealth {

const char* caseName(HealthTransport::Failure failure) noexcept {
    switch (failure) {
        case HealthTransport::Failure::notHTTP: return "notHTTP";
        case HealthTransport::Failure::unavailable: return "unavailable";
        case HealthTransport::Failure::network: return "network";
        case HealthTransport::Failure::timedOut: return "timedOut";
        case HealthTransport::Failure::tooLarge: return "tooLarge";
        case HealthTransport::Failure::refused: return "refused";
    }
    return "unknown";
}

namespace {

namespace Curl = QuorlatSupport::Curl;
using Curl::EasyDeleter;
using Curl::ListDeleter;
using Curl::lowerASCII;
using Curl::MultiDeleter;
using Curl::UrlDeleter;
using Curl::urlPart;

using Failure = HealthTransport::Failure;
using TransportError = HealthTransport::Error;
using SteadyClock = std::chrono::steady_clock;

struct Target {
    std::string scheme;  // "https", or "http" for this machine
    bool loopback = false;
};

// Checks an address before anything is sent to it.
Target checkedTarget(const std::string& address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
        throw TransportError(Failure::refused, "not a usable address: " + address);
    Target target;
    target.scheme = lowerASCII(urlPart(url.get(), CURLUPART_SCHEME));
    target.loopback = CurlHealthTransport::isLoopbackHost(urlPart(url.get(), CURLUPART_HOST));
    if (target.scheme != "https" && !(target.scheme == "http" && target.loopback))
        throw TransportError(Failure::refused, "only https addresses are asked: " + address);
    return target;
}

// One response's headers as they arrive. A new status line (an interim
// 1xx answer) starts over.
struct Exchange {
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t maxBody = 0;
    bool tooLarge = false;
    std::stop_token stop;
    SteadyClock::time_point lastActivity = SteadyClock::now();
    curl_off_t lastBytes = 0;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    if (n > ex->maxBody - ex->body.size()) {
        ex->tooLarge = true;
        return 0;
    }
    ex->body.append(data, n);
    ex->lastActivity = SteadyClock::now();
    return n;
}

std::string_view trimmedField(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    ex->lastActivity = SteadyClock::now();
    if (line.substr(0, 5) == "HTTP/") {
        ex->headers.clear();
        return n;
    }
    // Folded continuation lines belong to no name of their own; skip them.
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) return n;
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return n;
    std::string_view name = trimmedField(line.substr(0, colon));
    std::string_view value = trimmedField(line.substr(colon + 1));
    // Only text goes on: a value that is not UTF-8 is dropped.
    if (name.empty() || !QuorlatSupport::isValidUTF8(value)) return n;
    ex->headers.emplace_back(lowerASCII(std::string(name)), std::string(value));
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* ex = static_cast<Exchange*>(user);
    if (ex->stop.stop_requested()) return 1;
    if (dlnow + ulnow != ex->lastBytes) {
        ex->lastBytes = dlnow + ulnow;
        ex->lastActivity = SteadyClock::now();
    }
    return 0;
}

Failure failureOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return Failure::timedOut;
        case CURLE_FILESIZE_EXCEEDED: return Failure::tooLarge;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_CONTENT_ENCODING: return Failure::notHTTP;
        default: return Failure::network;
    }
}

}  // namespace

bool CurlHealthTransport::isLoopbackHost(std::string_view host) { return Curl::isLoopbackHost(host); }

// Connections and name lookups shared by the exchanges of one transport,
// so that a run keeps its connection to each service open.
struct CurlHealthTransport::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() {
        Curl::initOnce();
        share = curl_share_init();
        if (!share) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    ~Shared() {
        if (share) curl_share_cleanup(share);
    }
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].unlock();
    }
};

CurlHealthTransport::CurlHealthTransport() : CurlHealthTransport(Options{}) {}

CurlHealthTransport::CurlHealthTransport(Options options) : options_(options), shared_(std::make_unique<Shared>()) {
    auto usable = [](double seconds, double fallback) {
        return std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 86400.0) : fallback;
    };
    options_.timeout = usable(options_.timeout, 20.0);
    options_.requestTimeout = usable(options_.requestTimeout, 60.0);
    options_.maxRedirects = std::clamp(options_.maxRedirects, 0, 20);
}

CurlHealthTransport::~CurlHealthTransport() = default;

HealthResponse CurlHealthTransport::send(const HealthRequest& request, std::stop_token stop) {
    QuorlatSupport::throwIfCancelled(stop);
    const Target first = checkedTarget(request.url);
    const auto quiet =
        std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(options_.timeout));
    const double bound = std::min(options_.requestTimeout, 3 * options_.timeout);
    const auto deadline =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(bound));

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        // A line break would start a header of its own.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            throw TransportError(Failure::refused, "a header holds a line break: " + name);
        // "Name;" is how libcurl sends a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* list = curl_slist_append(headers.get(), line.c_str());
        if (!list) throw TransportError(Failure::unavailable, "out of memory");
        headers.release();
        headers.reset(list);
    }

    std::string address = request.url;
    for (int redirects = 0;; ++redirects) {
        const Target target = checkedTarget(address);
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
        if (!easy || !multi) throw TransportError(Failure::unavailable, "cannot start an HTTP exchange");
        Exchange ex;
        ex.maxBody = options_.maxBodyBytes;
        ex.stop = stop;
        char errorText[CURL_ERROR_SIZE] = {0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) throw TransportError(Failure::timedOut, "timed out: " + request.url);

        CURL* c = easy.get();
        curl_easy_setopt(c, CURLOPT_URL, address.c_str());
        curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, target.scheme.c_str());
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(options_.timeout * 1000)));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
        if (shared_->share) curl_easy_setopt(c, CURLOPT_SHARE, shared_->share);
        // A server on this machine is reached directly, never through a proxy.
        if (target.loopback) curl_easy_setopt(c, CURLOPT_PROXY, "");

        // Cancellation wakes the wait at once.
        const QuorlatSupport::Curl::Finished finished =
            QuorlatSupport::Curl::performWatched(multi.get(), c, stop, ex.lastActivity, quiet);
        if (finished.how == QuorlatSupport::Curl::Finished::How::multiFailed)
            throw TransportError(Failure::network,
                                 std::string("transfer failed: ") + curl_multi_strerror(finished.multi));
        if (stop.stop_requested()) throw QuorlatSupport::Cancelled();
        const CURLcode code = finished.code;
        const bool quietTooLong = finished.how == QuorlatSupport::Curl::Finished::How::quiet;
        if (quietTooLong) throw TransportError(Failure::timedOut, "the server went quiet: " + address);
        if (code != CURLE_OK) {
            if (ex.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
                throw TransportError(Failure::tooLarge, "answer larger than allowed: " + address);
            std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
            throw TransportError(failureOf(code), detail + ": " + address);
        }
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status < 100 || status > 999) throw TransportError(Failure::notHTTP, "no HTTP answer: " + address);

        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        char* location = nullptr;
        if (redirect && curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            if (redirects >= options_.maxRedirects)
                throw TransportError(Failure::refused, "too many redirects: " + request.url);
            std::string next(location);
            const Target to = checkedTarget(next);
            if (to.scheme != first.scheme)
                throw TransportError(Failure::refused, "redirect to another scheme refused: " + next);
            address = std::move(next);
            continue;
        }
        // Of one name given twice, the later value counts.
        std::map<std::string, std::string> collected;
        for (auto& [name, value] : ex.headers) collected[name] = std::move(value);
        return HealthResponse(static_cast<int>(status), collected, std::move(ex.body));
    }
}

}  // namespace ReferenceHealth
