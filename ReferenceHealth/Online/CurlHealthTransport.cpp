/*
 * Sends a health request as one HTTP GET per hop through libcurl, following redirects by hand so
 * that each hop's address is checked again. A transport holds its options, clamped to usable
 * ranges at construction, and a Shared curl share. The share lets its exchanges reuse name lookups
 * and connections under per-kind mutexes. send gives every hop the time left until one deadline
 * fixed at the start and watches each exchange for cancellation, quiet and body size. Every
 * failure becomes a HealthTransport::Error or QuorlatSupport::Cancelled, and a final answer
 * becomes a HealthResponse.
 */
#include "ReferenceHealth/Online/CurlHealthTransport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <curl/curl.h>

#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Curl.h"
#include "QuorlatSupport/CurlExchange.h"

namespace ReferenceHealth {

namespace {

namespace Curl = QuorlatSupport::Curl;

using Failure = HealthTransport::Failure;
using TransportError = HealthTransport::Error;
using SteadyClock = std::chrono::steady_clock;

// Checks an address before anything is sent to it.
Curl::Address checkedTarget(const std::string& address) {
    // The path is kept as written. An address that does not parse, or one that allowed() rejects,
    // throws refused before any connection is made.
    const std::optional<Curl::Address> target = Curl::parseAddress(address, CURLU_PATH_AS_IS);
    if (!target) throw TransportError(Failure::refused, "not a usable address: " + address);
    if (!target->allowed()) throw TransportError(Failure::refused, "only https addresses are asked: " + address);
    return *target;
}

// Any code not listed, such as a failed name lookup or connection, counts as a network failure.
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
    // Stays null when curl_share_init fails; exchanges then run without the share.
    CURLSH* share = nullptr;
    // One mutex per curl lock kind; the callbacks index the array by the kind modulo its size.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() {
        Curl::initOnce();
        share = curl_share_init();
        if (!share) return;
        // The share keeps this pointer as user data, so Shared stays at one address behind the
        // transport's unique_ptr.
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        // Only name lookups and connections are shared; no other curl data is.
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

// A timeout that is not finite or not positive falls back to 20 s for timeout and 60 s for
// requestTimeout, others are capped at one day, and redirects are held to 0–20.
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
    const Curl::Address first = checkedTarget(request.url);
    // The whole send, redirects included, is bounded by the smaller of requestTimeout and three
    // timeouts: 60 and 20 give 60 s, while 60 and 10 give 30 s.
    const double bound = std::min(options_.requestTimeout, 3 * options_.timeout);
    const auto deadline =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(bound));
    Curl::Exchange::Options watch;
    watch.stop = stop;
    // perform reports How::quiet against this period, which becomes timedOut below.
    watch.quiet = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(options_.timeout));
    watch.maxBody = options_.maxBodyBytes;
    // Headers are converted once and set on each hop's fresh exchange.
    const Curl::Headers headers(request.headers.begin(), request.headers.end());

    std::string address = request.url;
    for (int redirects = 0;; ++redirects) {
        const Curl::Address target = checkedTarget(address);
        std::optional<Curl::Exchange> started = Curl::Exchange::start();
        if (!started) throw TransportError(Failure::unavailable, "cannot start an HTTP exchange");
        Curl::Exchange& exchange = *started;
        if (const auto bad = exchange.setHeaders(headers))
            throw TransportError(Failure::refused, "a header holds a line break: " + *bad);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        // The time left is recomputed for each hop, and once the deadline has passed no further
        // hop starts.
        if (left.count() <= 0) throw TransportError(Failure::timedOut, "timed out: " + request.url);

        CURL* c = exchange.handle();
        exchange.setAddress(address, target.loopback);
        // libcurl never follows redirects itself, and only the target's own scheme is allowed as a
        // protocol.
        curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, target.scheme.c_str());
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
        // Connecting gets one full timeout, rounded up to whole milliseconds, while the transfer
        // gets only what remains of the deadline.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(options_.timeout * 1000)));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        // libcurl also stops a body over maxBodyBytes, which failureOf maps to tooLarge.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
        if (shared_->share) curl_easy_setopt(c, CURLOPT_SHARE, shared_->share);

        Curl::Exchange::Result answer = exchange.perform(watch);
        using How = Curl::Exchange::How;
        switch (answer.how) {
            case How::failed:
                throw TransportError(Failure::network,
                                     std::string("transfer failed: ") + curl_multi_strerror(answer.multi));
            case How::stopped: throw QuorlatSupport::Cancelled();
            case How::quiet: throw TransportError(Failure::timedOut, "the server went quiet: " + address);
            case How::tooLarge: throw TransportError(Failure::tooLarge, "answer larger than allowed: " + address);
            case How::sinkRefused:
            // A sink refusal goes on to the libcurl code check below, like a finished transfer.
            case How::done: break;
        }
        if (answer.code != CURLE_OK) {
            const std::string detail = !answer.errorText.empty() ? answer.errorText : curl_easy_strerror(answer.code);
            throw TransportError(failureOf(answer.code), detail + ": " + address);
        }
        const long status = answer.status;
        // A status outside 100–999 means no HTTP answer was read.
        if (status < 100 || status > 999) throw TransportError(Failure::notHTTP, "no HTTP answer: " + address);

        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        char* location = nullptr;
        // A redirect status without a Location is returned as an ordinary answer.
        if (redirect && curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            // With maxRedirects 2 the third redirect is refused, because redirects is already 2
            // when it reaches this check.
            if (redirects >= options_.maxRedirects)
                throw TransportError(Failure::refused, "too many redirects: " + request.url);
            std::string next(location);
            const Curl::Address to = checkedTarget(next);
            // The next hop is checked like the first and must keep the first address's scheme.
            if (to.scheme != first.scheme)
                throw TransportError(Failure::refused, "redirect to another scheme refused: " + next);
            address = std::move(next);
            continue;
        }
        // Of one name given twice, the later value counts.
        std::map<std::string, std::string> collected;
        for (auto& [name, value] : answer.headers) collected[name] = std::move(value);
        return HealthResponse(static_cast<int>(status), collected, std::move(answer.body));
    }
}

}  // namespace ReferenceHealth
