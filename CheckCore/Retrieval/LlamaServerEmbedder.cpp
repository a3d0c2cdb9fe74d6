#include "CheckCore/Retrieval/LlamaServerEmbedder.h"

#include <arpa/inet.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "ReferenceHealth/Support/Cancellation.h"
#include "ReferenceHealth/Support/Json.h"
#include "ReferenceHealth/Support/Unicode.h"

namespace CheckCore {

const char* caseName(LlamaServerEmbedder::Failure failure) noexcept {
    switch (failure) {
        case LlamaServerEmbedder::Failure::http: return "http";
        case LlamaServerEmbedder::Failure::shape: return "shape";
        case LlamaServerEmbedder::Failure::transport: return "transport";
        case LlamaServerEmbedder::Failure::insecure: return "insecure";
    }
    return "unknown";
}

namespace {

using Failure = LlamaServerEmbedder::Failure;
using EmbedderError = LlamaServerEmbedder::Error;

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
struct EasyDeleter {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

std::string urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

std::string lowerASCII(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool isLoopbackHost(std::string host) {
    host = lowerASCII(host);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Resolved endpoint: the URL and whether it points at this machine.
struct Endpoint {
    std::string url;
    bool loopback = false;
};

Endpoint resolveEndpoint(const std::string& baseURL) {
    initCurlOnce();
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, baseURL.c_str(), 0) != CURLUE_OK)
        throw EmbedderError(Failure::insecure, "not a usable URL: " + baseURL);
    std::string scheme = lowerASCII(urlPart(url.get(), CURLUPART_SCHEME));
    std::string host = urlPart(url.get(), CURLUPART_HOST);
    bool loopback = isLoopbackHost(host);
    if (scheme != "https" && !(scheme == "http" && loopback))
        throw EmbedderError(Failure::insecure, "the embeddings endpoint must use https unless it is on this machine: " + baseURL);
    std::string path = urlPart(url.get(), CURLUPART_PATH);
    if (path.empty() || path.back() != '/') path += '/';
    path += "v1/embeddings";
    if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK)
        throw EmbedderError(Failure::insecure, "not a usable URL: " + baseURL);
    return Endpoint{urlPart(url.get(), CURLUPART_URL), loopback};
}

// State shared with libcurl's callbacks for one exchange.
struct Exchange {
    std::string reply;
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
    if (ex->reply.size() + n > LlamaServerEmbedder::maxReplyBytes) {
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

std::string LlamaServerEmbedder::endpoint() const { return resolveEndpoint(baseURL_).url; }

std::vector<std::vector<float>> LlamaServerEmbedder::embed(const std::vector<std::string>& texts,
                                                           std::stop_token stop) {
    Support::throwIfCancelled(stop);
    Endpoint target = resolveEndpoint(baseURL_);
    Support::Json input = Support::Json::array();
    for (const auto& t : texts) input.push_back(t);
    Support::Json payload = Support::Json::object();
    payload["input"] = std::move(input);
    const std::string body = Support::dumpJson(payload);

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) throw EmbedderError(Failure::transport, "cannot start an HTTP exchange");
    std::unique_ptr<curl_slist, ListDeleter> headers;
    {
        curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
        if (list) list = curl_slist_append(list, "Expect:");
        headers.reset(list);
    }
    Exchange ex;
    ex.stop = stop;
    double seconds = std::isfinite(timeout_) && timeout_ > 0 ? timeout_ : 60.0;
    ex.inactivity = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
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
        if (stop.stop_requested()) throw Support::Cancelled();
        if (ex.timedOut) throw EmbedderError(Failure::transport, "timed out: " + target.url);
        if (ex.tooLarge) throw EmbedderError(Failure::transport, "reply too large: " + target.url);
        std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
        throw EmbedderError(Failure::transport, detail + ": " + target.url);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        std::string start = Support::sanitizeUTF8(std::string_view(ex.reply).substr(0, 300));
        throw EmbedderError(Failure::http, "HTTP status " + std::to_string(status) + " from " + target.url, status,
                            std::move(start));
    }
    return parseReply(ex.reply, texts.size());
}

std::vector<std::vector<float>> LlamaServerEmbedder::parseReply(const std::string& body, std::size_t count) {
    Support::Json json = Support::parseJson(body);
    auto shape = [](const std::string& why) { return EmbedderError(Failure::shape, "unexpected reply: " + why); };
    if (!json.is_object()) throw shape("not an object");
    auto data = json.find("data");
    if (data == json.end() || !data->is_array()) throw shape("no \"data\" array");
    std::vector<std::vector<float>> result(count);
    for (const auto& item : *data) {
        if (!item.is_object()) throw shape("a \"data\" item is not an object");
        auto index = item.find("index");
        if (index == item.end() || !index->is_number_integer()) throw shape("an item without an integer \"index\"");
        std::size_t at = 0;
        if (index->is_number_unsigned()) {
            auto u = index->get<std::uint64_t>();
            if (u >= count) throw shape("index out of range");
            at = static_cast<std::size_t>(u);
        } else {
            auto i = index->get<std::int64_t>();
            if (i < 0 || static_cast<std::uint64_t>(i) >= count) throw shape("index out of range");
            at = static_cast<std::size_t>(i);
        }
        auto embedding = item.find("embedding");
        if (embedding == item.end() || !embedding->is_array()) throw shape("an item without an \"embedding\" array");
        std::vector<float> vector;
        vector.reserve(embedding->size());
        for (const auto& x : *embedding) {
            if (!x.is_number()) throw shape("an embedding component is not a number");
            auto f = static_cast<float>(x.get<double>());
            // A component outside single precision (or written as one)
            // would poison every similarity with this vector.
            if (!std::isfinite(f)) throw shape("an embedding component is not finite");
            vector.push_back(f);
        }
        result[at] = std::move(vector);
    }
    return result;
}

}  // namespace CheckCore
