#include "QuorlatSupport/Curl.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <mutex>

namespace QuorlatSupport::Curl {

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

std::string lowerASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool isLoopbackHost(std::string_view hostText) {
    std::string host = lowerASCII(std::string(hostText));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

Finished performWatched(CURLM* multi, CURL* easy, std::stop_token stop,
                        const std::chrono::steady_clock::time_point& lastActivity,
                        std::chrono::steady_clock::duration quiet) {
    curl_multi_add_handle(multi, easy);
    std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    Finished finished;
    for (;;) {
        int running = 0;
        if (const CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
            finished = {Finished::How::multiFailed, CURLE_OK, mc};
            break;
        }
        bool done = false;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                finished.code = msg->data.result;
                done = true;
            }
        }
        if (done) break;
        if (stop.stop_requested()) {
            finished.how = Finished::How::stopped;
            break;
        }
        if (std::chrono::steady_clock::now() - lastActivity > quiet) {
            finished.how = Finished::How::quiet;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return finished;
}

}  // namespace QuorlatSupport::Curl
