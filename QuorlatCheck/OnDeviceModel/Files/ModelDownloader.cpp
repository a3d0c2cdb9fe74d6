/*
 * Downloads a file over one libcurl transfer driven by the support library's Exchange, writing
 * each piece of the body straight to the destination's descriptor. The address is checked before
 * the file is opened, and cancellation is checked before anything starts and again once the
 * transfer returns. A sink callback writes pieces and refuses an error answer's body, a progress
 * callback reports fractions, and the watch options carry the stop token, the idle limit and the
 * size cap. After the transfer, the result is mapped to one Error kind by checks in a fixed order,
 * so the first matching cause is the one reported.
 */
#include "QuorlatCheck/OnDeviceModel/Files/ModelDownloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/CurlExchange.h"

namespace QuorlatCheck {

namespace {

using Failure = ModelDownloader::Failure;
using Error = ModelDownloader::Error;

// Both ends count: 200 and 299 are successes, 300 is not.
bool isSuccess(long status) { return status >= 200 && status <= 299; }

// https anywhere; plain http only to this machine.
QuorlatSupport::Curl::Address allowedAddress(const std::string& url) {
    const auto address = QuorlatSupport::Curl::parseAddress(url);
    if (!address) throw Error(Failure::network, "not a usable address: " + url);
    if (!address->allowed()) throw Error(Failure::network, "only https addresses are fetched: " + url);
    return *address;
}

// Closes the descriptor when download leaves by a throw; download sets fd to -1 after closing it
// itself, so the destructor never closes it a second time.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void ModelDownloader::download(const std::string& url, const std::filesystem::path& destination,
                               std::uint64_t exactSize, const Progress& progress, std::stop_token stop,
                               Options options) {
    namespace Curl = QuorlatSupport::Curl;
    // Checked before the destination is opened, so an already requested stop leaves no file
    // behind.
    QuorlatSupport::throwIfCancelled(stop);
    const Curl::Address address = allowedAddress(url);

    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(Failure::network, "cannot write " + destination.string() + ": " + std::strerror(errno));
    FileCloser closer{fd};

    std::optional<Curl::Exchange> started = Curl::Exchange::start();
    if (!started) throw Error(Failure::network, "cannot start a transfer");
    Curl::Exchange& exchange = *started;
    // An idle time of zero or less becomes 1 ms.
    const auto idle = std::max(options.idleTimeout, std::chrono::milliseconds(1));
    bool notOk = false;
    int writeErrno = 0;
    Curl::Exchange::Options watch;
    watch.stop = stop;
    watch.quiet = idle;
    // No server fills the disk: the file has an exact size.
    watch.maxBody = exactSize;
    watch.sink = [&](std::string_view piece) {
        // The body of an error answer is never written: the transfer ends as
        // an HTTP failure with the status.
        long status = 0;
        // The status is read on every piece, so the check holds once a redirect's final answer is
        // the one being delivered.
        curl_easy_getinfo(exchange.handle(), CURLINFO_RESPONSE_CODE, &status);
        if (!isSuccess(status)) {
            notOk = true;
            return false;
        }
        for (std::size_t done = 0; done < piece.size();) {
            const ssize_t w = ::write(fd, piece.data() + done, piece.size() - done);
            // An interrupted write is retried; a write of zero bytes counts as an I/O error so the
            // loop cannot spin.
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                writeErrno = w < 0 ? errno : EIO;
                return false;
            }
            done += static_cast<std::size_t>(w);
        }
        return true;
    };
    watch.progress = [&](std::uint64_t received, std::uint64_t total) {
        if (!progress) return;
        // The server's length is used when it sent one, otherwise the exact size: 500 of 1000
        // bytes with no length gives 0.5, and min keeps any surplus from reporting more than 1.
        const double whole = total >= 1 ? double(total) : double(exactSize);
        progress(std::min(1.0, double(received) / whole));
    };

    CURL* c = exchange.handle();
    exchange.setAddress(url, address.scheme == "http");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, address.scheme == "http" ? "http,https" : "https");
    // Redirects go only to https, even when the first address was plain http to this machine.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Opening the connection gets the same limit as any later silence.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idle.count()));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);

    // A cancellation wakes the wait at once.
    const Curl::Exchange::Result answer = exchange.perform(watch);
    using How = Curl::Exchange::How;
    // A failure of the wait itself comes first; cancellation is checked next so a stopped transfer
    // throws Cancelled rather than a quiet or size error.
    if (answer.how == How::failed)
        throw Error(Failure::network, std::string("transfer failed: ") + curl_multi_strerror(answer.multi));
    QuorlatSupport::throwIfCancelled(stop);
    if (answer.how == How::quiet) throw Error(Failure::network, "the server went quiet: " + url);
    const long status = answer.status;
    // An error answer larger than the cap is reported as an HTTP failure with its status, and only
    // a successful one counts as a checksum failure.
    if (answer.how == How::tooLarge) {
        if (!isSuccess(status))
            throw Error(Failure::http, "the server answered " + std::to_string(status) + ": " + url,
                        static_cast<int>(status));
        throw Error(Failure::checksum, "the server sent more than the file's size: " + url);
    }
    if (writeErrno)
        throw Error(Failure::network, "cannot write " + destination.string() + ": " + std::strerror(writeErrno));
    // The second half catches an error answer with an empty body, where the sink never ran and
    // notOk stayed false.
    if (notOk || (answer.code == CURLE_OK && !isSuccess(status)))
        throw Error(Failure::http, "the server answered " + std::to_string(status) + ": " + url,
                    static_cast<int>(status));
    if (answer.code != CURLE_OK) {
        // libcurl's own message text is preferred over the generic text for the code.
        const std::string detail = !answer.errorText.empty() ? answer.errorText : curl_easy_strerror(answer.code);
        throw Error(Failure::network, detail + ": " + url);
    }
    // A write error can surface only at close, so its result is checked; fd is cleared either way
    // because the descriptor is gone after close.
    if (::close(fd) != 0) {
        closer.fd = -1;
        throw Error(Failure::network, "cannot write " + destination.string() + ": " + std::strerror(errno));
    }
    closer.fd = -1;
}

}  // namespace QuorlatCheck
