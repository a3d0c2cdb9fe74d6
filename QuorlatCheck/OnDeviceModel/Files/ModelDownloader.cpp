#include "QuorlatCheck/OnDeviceModel/Files/ModelDownloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Curl.h"

namespace QuorlatCheck {

namespace {

using Clock = std::chrono::steady_clock;
using Failure = ModelDownloader::Failure;
using Error = ModelDownloader::Error;

struct Transfer {
    CURL* easy = nullptr;
    int fd = -1;
    std::uint64_t exactSize = 0;
    std::uint64_t written = 0;
    long status = 0;
    bool tooLong = false;
    bool notOk = false;
    int writeErrno = 0;
    const ModelDownloader::Progress* progress = nullptr;
    std::stop_token stop;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastReceived = -1;
};

bool isSuccess(long status) { return status >= 200 && status <= 299; }

size_t onHeader(char*, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->lastActivity = Clock::now();
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.lastActivity = Clock::now();
    // The body of an error answer is never written: the transfer ends as an
    // HTTP failure with the status.
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
    if (!isSuccess(t.status)) {
        t.notOk = true;
        return 0;
    }
    // No server fills the disk: the file has an exact size.
    if (t.written + n > t.exactSize) {
        t.tooLong = true;
        return 0;
    }
    for (size_t done = 0; done < n;) {
        ssize_t w = ::write(t.fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            t.writeErrno = w < 0 ? errno : EIO;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    t.written += n;
    return n;
}

int onProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.stop.stop_requested()) return 1;
    if (received != t.lastReceived) {
        t.lastReceived = received;
        t.lastActivity = Clock::now();
        if (*t.progress && received > 0) {
            const double whole = total >= 1 ? double(total) : double(t.exactSize);
            (*t.progress)(std::min(1.0, double(received) / whole));
        }
    }
    return 0;
}

// https anywhere; plain http only to this machine.
std::string allowedProtocols(const std::string& url) {
    QuorlatSupport::Curl::Url parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        throw Error(Failure::network, "not a usable address: " + url);
    const std::string scheme =
        QuorlatSupport::Curl::lowerASCII(QuorlatSupport::Curl::urlPart(parsed.get(), CURLUPART_SCHEME));
    if (scheme == "https") return "https";
    if (scheme == "http" &&
        QuorlatSupport::Curl::isLoopbackHost(QuorlatSupport::Curl::urlPart(parsed.get(), CURLUPART_HOST)))
        return "http";
    throw Error(Failure::network, "only https addresses are fetched: " + url);
}

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

const char* caseName(ModelDownloader::Failure failure) noexcept {
    switch (failure) {
        case Failure::http: return "http";
        case Failure::checksum: return "checksum";
        case Failure::network: return "network";
    }
    return "network";
}

void ModelDownloader::download(const std::string& url, const std::filesystem::path& destination,
                               std::uint64_t exactSize, const Progress& progress, std::stop_token stop,
                               Options options) {
    QuorlatSupport::throwIfCancelled(stop);
    const std::string protocols = allowedProtocols(url);
    QuorlatSupport::Curl::initOnce();

    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(Failure::network, "cannot write " + destination.string() + ": " + std::strerror(errno));
    FileCloser closer{fd};

    QuorlatSupport::Curl::Easy easy(curl_easy_init());
    QuorlatSupport::Curl::Multi multi(curl_multi_init());
    if (!easy || !multi) throw Error(Failure::network, "cannot start a transfer");
    Transfer t;
    t.easy = easy.get();
    t.fd = fd;
    t.exactSize = exactSize;
    t.progress = &progress;
    t.stop = stop;
    char errorText[CURL_ERROR_SIZE] = {0};
    const auto idle = std::max(options.idleTimeout, std::chrono::milliseconds(1));

    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols == "http" ? "http,https" : "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idle.count()));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    if (protocols == "http") curl_easy_setopt(c, CURLOPT_PROXY, "");

    // A cancellation wakes the wait at once.
    const QuorlatSupport::Curl::Finished finished =
        QuorlatSupport::Curl::performWatched(multi.get(), c, stop, t.lastActivity, idle);
    if (finished.how == QuorlatSupport::Curl::Finished::How::multiFailed)
        throw Error(Failure::network, std::string("transfer failed: ") + curl_multi_strerror(finished.multi));
    QuorlatSupport::throwIfCancelled(stop);
    const CURLcode code = finished.code;
    const bool quietTooLong = finished.how == QuorlatSupport::Curl::Finished::How::quiet;
    if (quietTooLong) throw Error(Failure::network, "the server went quiet: " + url);
    long status = t.status;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (t.tooLong) throw Error(Failure::checksum, "the server sent more than the file's size: " + url);
    if (t.writeErrno)
        throw Error(Failure::network, "cannot write " + destination.string() + ": " + std::strerror(t.writeErrno));
    if (t.notOk || (code == CURLE_OK && !isSuccess(status)))
        throw Error(Failure::http, "the server answered " + std::to_string(status) + ": " + url,
                    static_cast<int>(status));
    if (code != CURLE_OK) {
        std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
        throw Error(Failure::network, detail + ": " + url);
    }
    if (::close(fd) != 0) {
        closer.fd = -1;
        throw Error(Failure::network, "cannot write " + destination.string() + ": " + std::strerror(errno));
    }
    closer.fd = -1;
}

}  // namespace QuorlatCheck
