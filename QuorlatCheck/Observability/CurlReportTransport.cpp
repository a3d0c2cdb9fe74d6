/*
 * Sends one crash report as a single HTTP POST through libcurl and returns the answer's status, or
 * nothing when no usable answer came. The address is parsed and checked first: https anywhere,
 * plain http only to a loopback host. The two callbacks share one Exchange: the body callback
 * counts the answer's bytes and cuts the transfer past 64 KB, and the progress callback ends it as
 * soon as the stop token is requested. No redirect is followed, so a 3xx status is returned as it
 * stands.
 */
#include <curl/curl.h>

#include <memory>

#include "QuorlatCheck/Observability/ReportTransport.h"
#include "QuorlatSupport/Curl.h"

namespace QuorlatCheck {

namespace {

namespace Curl = QuorlatSupport::Curl;

struct Exchange {
    std::size_t received = 0;
    std::stop_token stop;
};

constexpr std::size_t maxAnswer = 64 * 1024;

std::size_t onBody(char*, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    exchange->received += n;
    // Returning fewer bytes than libcurl handed over makes it end the transfer with
    // CURLE_WRITE_ERROR; a 70000-byte answer is cut once the count passes 65536, and the body
    // itself is never kept.
    return exchange->received > maxAnswer ? 0 : n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return aborts the transfer, which then comes back as no answer.
    return static_cast<Exchange*>(user)->stop.stop_requested() ? 1 : 0;
}

class CurlReportTransport final : public ReportTransport {
public:
    std::optional<int> post(const ReportRequest& request, std::stop_token stop) override {
        Curl::initOnce();
        Curl::Url url(curl_url());
        if (!url || curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) return std::nullopt;
        const std::string scheme = Curl::lowerASCII(Curl::urlPart(url.get(), CURLUPART_SCHEME));
        const bool loopback = Curl::isLoopbackHost(Curl::urlPart(url.get(), CURLUPART_HOST));
        // The scheme is compared in lower case, so "HTTPS" passes; "http" to a host that is not
        // loopback is refused without any connection.
        if (scheme != "https" && !(scheme == "http" && loopback)) return std::nullopt;

        Curl::Easy easy(curl_easy_init());
        if (!easy) return std::nullopt;
        Curl::HeaderList headers;
        for (const std::string& header : request.headers) {
            // curl_slist_append returns the head of the grown list, which is the old head when one
            // existed; the holder lets go of it before taking the result so the list is not freed
            // twice. On failure the holder still owns the old list.
            curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
            if (!grown) return std::nullopt;
            headers.release();
            headers.reset(grown);
        }
        Exchange exchange{0, stop};
        CURL* e = easy.get();
        curl_easy_setopt(e, CURLOPT_CURLU, url.get());
        // Restricting protocols repeats the scheme rule inside libcurl itself.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, loopback ? "http,https" : "https");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The body is not copied here, so it must outlive curl_easy_perform; the request reference
        // held for the whole call ensures that.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &exchange);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
        // Less than 1 byte per second for 30 seconds ends the transfer.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_USERAGENT, "QuorlatCheck");
        const CURLcode code = curl_easy_perform(e);
        long status = 0;
        // The status stays 0 when no response line arrived.
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        // An answer cut short after its status line still tells the status.
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && status > 0)) return std::nullopt;
        return static_cast<int>(status);
    }
};

}  // namespace

std::shared_ptr<ReportTransport> curlReportTransport() { return std::make_shared<CurlReportTransport>(); }

}  // namespace QuorlatCheck
