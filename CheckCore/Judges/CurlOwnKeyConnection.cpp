/*
 * Sends one OwnKeyHTTPRequest through libcurl and reports failures as Error values carrying a
 * Failure kind, a curl code, a text and whether any of the request went out. send checks
 * cancellation, the address and the headers before any network work, configures the handle, runs
 * it through QuorlatSupport::Curl::Exchange, and then maps the exchange outcome, the curl code and
 * the HTTP status in that order. isTransient and failsBeforeSending sort Failure kinds so callers
 * can tell retryable faults from those where nothing reached the service.
 */
#include <chrono>
#include <cmath>
#include <optional>

#include <curl/curl.h>

#include "CheckCore/Judges/OwnKeyConnection.h"
#include "QuorlatSupport/CurlExchange.h"

namespace CheckCore {

// cancelled, notHTTP and other are not transient.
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

// A subset of the transient kinds where no connection was made; timedOut, networkConnectionLost
// and badServerResponse are left out because the request may already have been sent.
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

// A proxy that cannot be resolved maps to dnsLookupFailed, while an unresolved host maps to
// cannotFindHost; codes not listed become other, which isTransient does not retry.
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

}  // namespace

OwnKeyHTTPResponse CurlOwnKeyConnection::send(const OwnKeyHTTPRequest& request, std::stop_token stop) {
    namespace Curl = QuorlatSupport::Curl;
    // Checked first, so a cancelled call does no work; the final false records that nothing was
    // sent.
    if (stop.stop_requested()) throw Error(Failure::cancelled, CURLE_ABORTED_BY_CALLBACK, "cancelled", false);

    const std::optional<Curl::Address> address = Curl::parseAddress(request.url);
    // Unparsable, hostless or disallowed addresses are rejected before any handle exists.
    if (!address || address->host.empty() || !address->allowed())
        throw Error(Failure::other, CURLE_UNSUPPORTED_PROTOCOL, "not a usable address for the service", false);

    std::optional<Curl::Exchange> started = Curl::Exchange::start();
    if (!started) throw Error(Failure::other, CURLE_FAILED_INIT, "cannot start an HTTP exchange", false);
    Curl::Exchange& exchange = *started;
    // The header list holds the key: it is freed with the exchange and
    // never logged (no verbose mode, no error text that quotes it).
    if (exchange.setHeaders(Curl::Headers(request.headers.begin(), request.headers.end())))
        throw Error(Failure::other, CURLE_BAD_FUNCTION_ARGUMENT, "a request header holds a line break", false);
    // A non-finite or non-positive timeout falls back to 60 seconds; the value drives both the
    // silence limit and the connect timeout.
    const double silence = std::isfinite(request.timeout) && request.timeout > 0 ? request.timeout : 60.0;
    Curl::Exchange::Options watch;
    watch.stop = stop;
    watch.maxBody = maxReplyBytes;
    watch.quiet =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(silence));

    CURL* c = exchange.handle();
    exchange.setAddress(request.url, address->loopback);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, so a 3xx comes back as an ordinary status for the caller.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    if (request.method == "GET" && request.body.empty()) {
        // A plain GET: no body, no content type.
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // The empty string lets curl offer every encoding it supports and decode the body itself.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    // ceil keeps a tiny timeout such as 0.0004 s at 1 ms rather than 0, which curl would read as
    // its default.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(silence * 1000)));
    if (std::isfinite(sessionTimeout_) && sessionTimeout_ > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(sessionTimeout_ * 1000)));

    Curl::Exchange::Result answer = exchange.perform(watch);
    // Whether any of the request went out (its header lines count): a
    // failure after that may have been billed.
    const auto requestWentOut = [c] {
        long requestBytes = 0;
        curl_off_t bodyBytes = 0;
        curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestBytes);
        curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &bodyBytes);
        return requestBytes > 0 || bodyBytes > 0;
    };
    using How = Curl::Exchange::How;
    // Only sinkRefused and done go on to the curl code check; every other outcome throws here.
    switch (answer.how) {
        case How::stopped: throw Error(Failure::cancelled, CURLE_ABORTED_BY_CALLBACK, "cancelled", requestWentOut());
        case How::quiet: throw Error(Failure::timedOut, CURLE_OPERATION_TIMEDOUT, "timed out", requestWentOut());
        case How::tooLarge: throw Error(Failure::other, CURLE_WRITE_ERROR, "the answer is too large", requestWentOut());
        case How::failed:
            throw Error(Failure::other, CURLE_FAILED_INIT, curl_multi_strerror(answer.multi), requestWentOut());
        case How::sinkRefused:
        case How::done: break;
    }
    // curl's own text, never its error buffer (which may quote the URL).
    if (answer.code != CURLE_OK)
        throw Error(failureOf(answer.code), static_cast<int>(answer.code), curl_easy_strerror(answer.code),
                    requestWentOut());
    // A status outside 100 to 999 is not treated as an HTTP answer.
    if (answer.status < 100 || answer.status > 999) throw Error(Failure::notHTTP, 0, "the answer is not HTTP");
    OwnKeyHTTPResponse response;
    response.status = static_cast<int>(answer.status);
    // Of one name given twice, the later value counts.
    for (auto& [name, value] : answer.headers) response.headers[name] = std::move(value);
    response.body = std::move(answer.body);
    return response;
}

}  // namespace CheckCore
