#pragma once
// One HTTP exchange as every libcurl client of ours runs it. The client
// sets what it asks on handle() (address, method, body, redirects, time
// limits of its own); perform() runs the transfer and watches it:
//
//   cancellation  `stop` wakes the wait at once and ends the transfer;
//   inactivity    nothing received or sent for `quiet` ends it;
//   size cap      a body longer than `maxBody` is refused as it arrives (a
//                 client may also set CURLOPT_MAXFILESIZE_LARGE to refuse
//                 one announced longer: that too ends as How::tooLarge);
//   headers       the final answer's headers, names in lower case;
//   progress      the bytes received so far, as they arrive.
//
// The client maps the Result to its own failures and messages.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/Curl.h"

namespace QuorlatSupport::Curl {

// An address the clients may reach: https anywhere, plain http only on
// this machine.
struct Address {
    std::string scheme;  // lower case
    std::string host;
    bool loopback = false;

    bool allowed() const noexcept { return scheme == "https" || (scheme == "http" && loopback); }
};

// The parts of an address, or nothing when libcurl cannot read it.
// `flags` are curl_url_set's (CURLU_PATH_AS_IS, ...).
std::optional<Address> parseAddress(const std::string& url, unsigned int flags = 0);

using Headers = std::vector<std::pair<std::string, std::string>>;

class Exchange {
public:
    struct Options {
        std::stop_token stop;
        std::chrono::steady_clock::duration quiet = std::chrono::seconds(60);
        std::size_t maxBody = std::numeric_limits<std::size_t>::max();
        // When set, the body is handed here piece by piece instead of kept in
        // Result::body; returning false ends the transfer (How::sinkRefused).
        std::function<bool(std::string_view)> sink;
        // Bytes received so far and the announced total (0 when unknown),
        // called whenever more has arrived.
        std::function<void(std::uint64_t received, std::uint64_t total)> progress;
    };

    enum class How {
        done,         // the transfer ended; `code` tells how
        stopped,      // `stop` was requested
        quiet,        // nothing happened for `quiet`
        tooLarge,     // the body is longer than `maxBody`
        sinkRefused,  // the sink refused a piece
        failed,       // the multi interface failed (`multi`)
    };

    struct Result {
        How how = How::done;
        CURLcode code = CURLE_OK;
        CURLMcode multi = CURLM_OK;
        long status = 0;  // the last answer's status; 0 when none came
        std::string body;
        Headers headers;        // of the final answer, in order; names in lower case
        std::string errorText;  // libcurl's own description, may quote the address
    };

    // A handle with what every exchange sets (no signals); nothing when
    // libcurl cannot start one.
    static std::optional<Exchange> start();

    CURL* handle() const noexcept { return easy_.get(); }

    // The address, reached directly (never through a proxy) when it is on
    // this machine.
    void setAddress(const std::string& url, bool loopback);

    // The request headers, "Name: value" ("Name;" for an empty value), and
    // no "Expect: 100-continue".
    // Returns the name of the first header whose name or value holds a line
    // break (which would start a header of its own); nothing is set then.
    std::optional<std::string> setHeaders(const Headers& headers);

    Result perform(const Options& options);

private:
    Exchange(Easy easy, Multi multi) : easy_(std::move(easy)), multi_(std::move(multi)) {}

    Easy easy_;
    Multi multi_;
    HeaderList headers_;
};

}  // namespace QuorlatSupport::Curl
