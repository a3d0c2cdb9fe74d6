/*
 * Performs one JSON POST to a model server endpoint through the shared curl exchange wrapper.
 * resolveEndpoint parses the base URL with curl's URL API, enforces the https-or-loopback rule and
 * appends the endpoint path. endpoint and post both go through it, so a URL is judged the same way
 * whether it is only shown or actually used. post then configures the transfer and runs it under
 * the stop token, reply cap and quiet time-out. It maps each way the transfer can end to
 * Cancelled, a transport Error, or a Reply holding whatever status and body came back.
 */
#include "CheckCore/Retrieval/ModelServerExchange.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include <curl/curl.h>

#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Curl.h"
#include "QuorlatSupport/CurlExchange.h"

namespace CheckCore {

namespace {

namespace Curl = QuorlatSupport::Curl;
using Curl::isLoopbackHost;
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
    // Curl's global setup has to run before curl_url, so it is called on every resolve and neither
    // caller needs to arrange it.
    Curl::initOnce();
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, baseURL.c_str(), 0) != CURLUE_OK)
        throw ExchangeError(Failure::insecure, "not a usable URL: " + baseURL);
    // The scheme is lowercased so that "HTTPS" or "Http" still matches; only a loopback host may
    // use plain http.
    std::string scheme = lowerASCII(urlPart(url.get(), CURLUPART_SCHEME));
    std::string host = urlPart(url.get(), CURLUPART_HOST);
    bool loopback = isLoopbackHost(host);
    if (scheme != "https" && !(scheme == "http" && loopback))
        throw ExchangeError(Failure::insecure,
                            "the model server must use https unless it is on this machine: " + baseURL);
    std::string path = urlPart(url.get(), CURLUPART_PATH);
    // A slash is added only when missing, so the base path is kept: "" and "/" become
    // "/v1/embeddings", and "/api" becomes "/api/v1/embeddings".
    if (path.empty() || path.back() != '/') path += '/';
    path += endpointPath;
    if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK)
        throw ExchangeError(Failure::insecure, "not a usable URL: " + baseURL);
    // The URL is read back from the handle, so the string used for the request and in error
    // messages is the one curl assembled.
    return Endpoint{urlPart(url.get(), CURLUPART_URL), loopback};
}

}  // namespace

std::string ModelServerExchange::endpoint(const std::string& baseURL, std::string_view path) {
    return resolveEndpoint(baseURL, path).url;
}

ModelServerExchange::Reply ModelServerExchange::post(const std::string& baseURL, std::string_view path,
                                                     const std::string& body, double timeout, std::stop_token stop,
                                                     std::size_t replyCap) {
    // Checked before resolving, so a stop that was already requested throws Cancelled rather than
    // any URL error.
    QuorlatSupport::throwIfCancelled(stop);
    Endpoint target = resolveEndpoint(baseURL, path);

    std::optional<Curl::Exchange> started = Curl::Exchange::start();
    if (!started) throw ExchangeError(Failure::transport, "cannot start an HTTP exchange");
    Curl::Exchange& exchange = *started;
    exchange.setHeaders({{"Content-Type", "application/json"}});
    // A zero, negative, NaN or infinite timeout falls back to 60 seconds. The same value is the
    // no-progress limit and, in milliseconds rounded up, the connect limit.
    const double seconds = std::isfinite(timeout) && timeout > 0 ? timeout : 60.0;
    Curl::Exchange::Options watch;
    watch.stop = stop;
    watch.maxBody = replyCap;
    watch.quiet =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));

    CURL* c = exchange.handle();
    exchange.setAddress(target.url, target.loopback);
    // Limiting protocols to http and https and turning off redirects keeps curl on the endpoint
    // that resolveEndpoint approved.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // POSTFIELDS keeps a pointer rather than a copy, so body must outlive perform; the caller's
    // reference covers that.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // An empty string makes curl offer every encoding it supports and decode the reply itself.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(seconds * 1000)));

    Curl::Exchange::Result answer = exchange.perform(watch);
    using How = Curl::Exchange::How;
    // sinkRefused and done both fall through, so the outcome then rests only on answer.code.
    switch (answer.how) {
        case How::stopped: throw QuorlatSupport::Cancelled();
        case How::quiet: throw ExchangeError(Failure::transport, "timed out: " + target.url);
        case How::tooLarge: throw ExchangeError(Failure::transport, "reply too large: " + target.url);
        case How::failed:
            throw ExchangeError(Failure::transport,
                                std::string("transfer failed: ") + curl_multi_strerror(answer.multi));
        case How::sinkRefused:
        case How::done: break;
    }
    // A transfer can end normally at the multi level yet fail for its own handle. Curl's error
    // text is preferred over the generic message for the code.
    if (answer.code != CURLE_OK) {
        const std::string detail = !answer.errorText.empty() ? answer.errorText : curl_easy_strerror(answer.code);
        throw ExchangeError(Failure::transport, detail + ": " + target.url);
    }
    // Any HTTP status, error statuses included, is returned as is; judging it is left to the
    // caller.
    Reply reply;
    reply.url = target.url;
    reply.status = answer.status;
    reply.body = std::move(answer.body);
    return reply;
}

}  // namespace CheckCore
