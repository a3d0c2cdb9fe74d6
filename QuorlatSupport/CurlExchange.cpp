#include "QuorlatSupport/CurlExchange.h"

#include <new>

#include "QuorlatSupport/Unicode.h"

namespace QuorlatSupport::Curl {

namespace {

using SteadyClock = std::chrono::steady_clock;

// State shared with libcurl's callbacks for one transfer.
struct Transfer {
    const Exchange::Options* options = nullptr;
    std::string body;
    std::uint64_t received = 0;
    Headers headers;
    bool tooLarge = false;
    bool sinkRefused = false;
    SteadyClock::time_point lastActivity = SteadyClock::now();
    curl_off_t lastBytes = 0;
    curl_off_t lastReceived = 0;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t.lastActivity = SteadyClock::now();
    if (n > t.options->maxBody - t.received) {
        t.tooLarge = true;
        return 0;
    }
    if (t.options->sink) {
        if (!t.options->sink(std::string_view(data, n))) {
            t.sinkRefused = true;
            return 0;
        }
    } else {
        t.body.append(data, n);
    }
    t.received += n;
    return n;
}

std::string_view trimmedField(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    t.lastActivity = SteadyClock::now();
    // A new status line (an interim 1xx answer, a redirect) starts over.
    if (line.substr(0, 5) == "HTTP/") {
        t.headers.clear();
        return n;
    }
    // Folded continuation lines belong to no name of their own; skip them.
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) return n;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return n;
    const std::string_view name = trimmedField(line.substr(0, colon));
    const std::string_view value = trimmedField(line.substr(colon + 1));
    // Only text goes on: a name or value that is not UTF-8 is dropped.
    if (name.empty() || !isValidUTF8(name) || !isValidUTF8(value)) return n;
    t.headers.emplace_back(lowerASCII(std::string(name)), std::string(value));
    return n;
}

int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.options->stop.stop_requested()) return 1;
    if (dlnow + ulnow != t.lastBytes) {
        t.lastBytes = dlnow + ulnow;
        t.lastActivity = SteadyClock::now();
    }
    if (dlnow != t.lastReceived) {
        t.lastReceived = dlnow;
        if (t.options->progress && dlnow > 0)
            t.options->progress(static_cast<std::uint64_t>(dlnow),
                                dltotal > 0 ? static_cast<std::uint64_t>(dltotal) : 0);
    }
    return 0;
}

}  // namespace

std::optional<Address> parseAddress(const std::string& text, unsigned int flags) {
    initOnce();
    Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return std::nullopt;
    Address address;
    address.scheme = lowerASCII(urlPart(url.get(), CURLUPART_SCHEME));
    address.host = urlPart(url.get(), CURLUPART_HOST);
    address.loopback = isLoopbackHost(address.host);
    return address;
}

std::optional<Exchange> Exchange::start() {
    initOnce();
    Easy easy(curl_easy_init());
    Multi multi(curl_multi_init());
    if (!easy || !multi) return std::nullopt;
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    return Exchange(std::move(easy), std::move(multi));
}

void Exchange::setAddress(const std::string& url, bool loopback) {
    curl_easy_setopt(easy_.get(), CURLOPT_URL, url.c_str());
    if (loopback) curl_easy_setopt(easy_.get(), CURLOPT_PROXY, "");
}

std::optional<std::string> Exchange::setHeaders(const Headers& headers) {
    // No "Expect: 100-continue" before a body: every server is sent the body at once.
    HeaderList list(curl_slist_append(nullptr, "Expect:"));
    if (!list) throw std::bad_alloc();
    for (const auto& [name, value] : headers) {
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            return name;
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* longer = curl_slist_append(list.get(), line.c_str());
        if (!longer) throw std::bad_alloc();
        list.release();
        list.reset(longer);
    }
    headers_ = std::move(list);
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headers_.get());
    return std::nullopt;
}

Exchange::Result Exchange::perform(const Options& options) {
    Transfer t;
    t.options = &options;
    char errorText[CURL_ERROR_SIZE] = {0};
    CURL* c = easy_.get();
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const Finished finished = performWatched(multi_.get(), c, options.stop, t.lastActivity, options.quiet);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);

    Result result;
    result.code = finished.code;
    result.multi = finished.multi;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    result.errorText = errorText;
    if (finished.how == Finished::How::multiFailed)
        result.how = How::failed;
    else if (options.stop.stop_requested())
        result.how = How::stopped;
    else if (finished.how == Finished::How::quiet)
        result.how = How::quiet;
    else if (t.tooLarge || finished.code == CURLE_FILESIZE_EXCEEDED)
        result.how = How::tooLarge;
    else if (t.sinkRefused)
        result.how = How::sinkRefused;
    else
        result.how = How::done;
    result.body = std::move(t.body);
    result.headers = std::move(t.headers);
    return result;
}

}  // namespace QuorlatSupport::Curl
