#pragma once
// What every libcurl client of ours needs: the library set up once, its
// handles owned, URL parts read, and the test for an address on this
// machine (plain http is allowed only there).

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace QuorlatSupport::Curl {

// curl_global_init, once per process, before the first handle.
void initOnce();

struct UrlDeleter {
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
struct EasyDeleter {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const noexcept { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// One part of a parsed URL; empty when the URL has none.
std::string urlPart(CURLU* url, CURLUPart part);

// ASCII letters lowered; other bytes kept.
std::string lowerASCII(std::string text);

// "localhost", 127.0.0.0/8 or ::1 (brackets and letter case ignored).
bool isLoopbackHost(std::string_view host);

// How a watched transfer ended.
struct Finished {
    enum class How { done, stopped, quiet, multiFailed };
    How how = How::done;
    CURLcode code = CURLE_OK;    // the easy handle's result, when done
    CURLMcode multi = CURLM_OK;  // the multi handle's error, when multiFailed
};

// Runs one easy handle on a multi handle until it ends, `stop` is set (which
// wakes the wait at once), or nothing has happened for `quiet` since
// `lastActivity` (which the handle's callbacks keep up to date). The handle
// is removed from the multi handle again in every case.
Finished performWatched(CURLM* multi, CURL* easy, std::stop_token stop,
                        const std::chrono::steady_clock::time_point& lastActivity,
                        std::chrono::steady_clock::duration quiet);

}  // namespace QuorlatSupport::Curl
