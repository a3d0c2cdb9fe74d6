/*
 * Sends a request body through an OwnKeyConnection with retries and turns transport and HTTP
 * failures into OwnKeyError. send builds the request once, then loops. The OwnKeyAttempts object
 * must admit each attempt and is told whether it was answered or failed. Transient connection
 * errors and retryable statuses wait, using exponential backoff or the server's Retry-After hint;
 * every other failure ends the send. A ledger, when set, records retries, the final error and each
 * answer with its pricing and duration. Cancellation is checked before each attempt and around
 * sleeps, and it surfaces as Cancelled.
 */
#include "CheckCore/Judges/OwnKeyHTTPClient.h"

#include <cxxabi.h>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

#include "CheckCore/Judges/AnthropicMessages.h"
#include "QuorlatSupport/Cancellation.h"

namespace CheckCore {

namespace {

// The readable name of an exception's type.
std::string typeName(const std::exception& e) {
    // __cxa_demangle allocates its result with malloc, so it is released with free. If demangling
    // fails, the raw name is used.
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return out;
}

}  // namespace

double OwnKeyRetry::delay(int attempt) const noexcept {
    // Attempt 1 waits base and each later attempt doubles it. With base 1 s the waits are 1, 2, 4,
    // 8 s, up to maxBackoff.
    const int exponent = attempt > 1 ? attempt - 1 : 0;
    // 2^exponent overflows to infinity long before an int runs out, and the
    // cap takes over from there.
    const double wait = base * std::ldexp(1.0, exponent < 1024 ? exponent : 1024);
    // A NaN product, such as a zero base times an infinite power, falls back to maxBackoff.
    return std::isnan(wait) ? maxBackoff : std::min(wait, maxBackoff);
}

void OwnKeyHTTPClient::realSleep(double seconds, std::stop_token stop) {
    QuorlatSupport::throwIfCancelled(stop);
    // A zero, negative or NaN duration returns at once, after the cancellation check.
    if (!(seconds > 0)) return;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate never holds, so the wait ends only on timeout or on a stop request. The
    // 1e9-second cap keeps the nanosecond conversion in range.
    const auto wait = std::chrono::duration<double>(std::min(seconds, 1e9));
    wake.wait_for(lock, stop, std::chrono::duration_cast<std::chrono::nanoseconds>(wait), [] { return false; });
    QuorlatSupport::throwIfCancelled(stop);
}

std::shared_ptr<OwnKeyConnection> OwnKeyHTTPClient::makeSession(double timeout) {
    return std::make_shared<CurlOwnKeyConnection>(timeout);
}

// Parses a Retry-After value given in seconds; a date or any trailing text gives none. Examples: "
// 2.5 " gives 2.5, "+3" gives 3, "-4" gives 0, and "1e999" gives infinity.
std::optional<double> OwnKeyHTTPClient::retryAfterSeconds(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // The plus sign is stripped here because from_chars rejects a leading plus.
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    double seconds = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (end != value.data() + value.size()) return std::nullopt;
    // A value beyond the range of doubles is still a (very long) wait.
    if (ec == std::errc::result_out_of_range)
        seconds = value.front() == '-' ? 0.0 : HUGE_VAL;
    else if (ec != std::errc())
        return std::nullopt;
    // A negative or NaN value means no wait at all.
    if (std::isnan(seconds) || seconds < 0) return 0.0;
    return seconds;
}

namespace {

// Accounts that take every attempt: a send that nobody accounts for.
class EveryAttempt : public OwnKeyAttempts {
public:
    bool admit(int) override { return true; }
    void answered(const OwnKeyReply&) override {}
    void failed(bool) override {}
};

}  // namespace

OwnKeyReply OwnKeyHTTPClient::send(const std::string& body, std::stop_token stop) {
    EveryAttempt every;
    return send(body, stop, every);
}

OwnKeyReply OwnKeyHTTPClient::send(const std::string& body, std::stop_token stop, OwnKeyAttempts& attempts) {
    // Counts an error in the ledger only where the send gives up and throws.
    const auto fail = [&](OwnKeyError error) -> OwnKeyError {
        if (ledger_) ledger_->recordError();
        return error;
    };
    const auto redacted = [&](std::string_view text) { return redactedErrorText(text, &secret_); };
    const auto wait = [&](double seconds) { sleep_(seconds, stop); };

    // A line break in the key would start a header of its own.
    if (secret_.breaksHeaderLine()) throw fail(OwnKeyError::network("the API key holds a control character"));

    // The request is built once and reused for every attempt.
    const OwnKeyHTTPRequest request = dialect_->request(body, secret_);
    int attempt = 1;
    // The failure that ends the send when a retry is not admitted.
    std::optional<OwnKeyError> previous;
    for (;;) {
        QuorlatSupport::throwIfCancelled(stop);
        // When a retry is refused, the failure that caused it is thrown rather than a generic
        // message.
        if (!attempts.admit(attempt)) {
            if (previous) throw fail(*previous);
            throw fail(OwnKeyError::network("the request was not sent"));
        }
        const auto started = std::chrono::steady_clock::now();
        OwnKeyHTTPResponse response;
        try {
            response = session_->send(request, stop);
        } catch (const OwnKeyConnection::Error& e) {
            // requestSent tells the attempts object whether the request may have gone out.
            attempts.failed(e.requestSent());
            // Any connection error while a stop is requested is reported as cancellation, whatever
            // its kind.
            if (e.failure() == OwnKeyConnection::Failure::cancelled || stop.stop_requested())
                throw QuorlatSupport::Cancelled();
            if (e.failure() == OwnKeyConnection::Failure::notHTTP) throw fail(OwnKeyError::malformedResponse());
            const std::string message = redacted("URLError " + std::to_string(e.code()));
            // Transient failures retry until maxAttempts is reached. With a maxAttempts of 3,
            // attempts 1 and 2 wait and retry, and the failure of attempt 3 is thrown.
            if (OwnKeyConnection::isTransient(e.failure()) && attempt < retry_.maxAttempts) {
                previous = OwnKeyError::network(message);
                if (ledger_) ledger_->recordRetry();
                wait(retry_.delay(attempt));
                ++attempt;
                continue;
            }
            throw fail(OwnKeyError::network(message));
        } catch (const OwnKeyError& e) {
            // The flag is false only for an HTTP status error, following the rule noted further
            // down.
            attempts.failed(e.failure() != OwnKeyError::Failure::http);
            throw fail(e);
        } catch (const QuorlatSupport::Cancelled&) {
            attempts.failed(true);
            throw QuorlatSupport::Cancelled();
        } catch (const std::exception& e) {
            attempts.failed(true);
            throw fail(OwnKeyError::network(redacted(typeName(e))));
        }

        OwnKeyReply reply;
        try {
            reply = dialect_->reply(response.status, response.headers, response.body, &secret_);
        } catch (const OwnKeyError& e) {
            // An error status bills no answer; a 2xx that cannot be read
            // may have been billed.
            attempts.failed(e.failure() != OwnKeyError::Failure::http);
            // An x-should-retry header of "false", in any letter case, vetoes a retry even for a
            // retryable status. Any other value leaves the choice to the status.
            const auto shouldRetry = response.headers.find("x-should-retry");
            bool forbidden = false;
            if (shouldRetry != response.headers.end()) {
                std::string value = shouldRetry->second;
                for (char& c : value)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                forbidden = value == "false";
            }
            if (e.failure() == OwnKeyError::Failure::http && isRetryableStatus(e.status()) &&
                attempt < retry_.maxAttempts && !forbidden) {
                // Retry-After replaces the backoff but is capped at longestRetryAfter. A hint of
                // 120 with a cap of 60 waits 60, and a hint that cannot be parsed keeps the
                // backoff.
                double seconds = retry_.delay(attempt);
                if (auto hint = response.headers.find("retry-after"); hint != response.headers.end())
                    if (auto asked = retryAfterSeconds(hint->second))
                        seconds = std::min(*asked, retry_.longestRetryAfter);
                previous = e;
                if (ledger_) ledger_->recordRetry();
                wait(seconds);
                ++attempt;
                continue;
            }
            throw fail(e);
        }
        attempts.answered(reply);
        if (ledger_) {
            // Uses the pricing of the model that the reply names, else the configured model's
            // pricing. The pricing may still be empty.
            std::optional<OwnKeyPricing> pricing = dialect_->pricing(reply.model.value_or(dialect_->model()));
            if (!pricing) pricing = dialect_->pricing(dialect_->model());
            // The duration covers only the final attempt, from its start until the reply was
            // parsed.
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            ledger_->record(reply, pricing, seconds);
        }
        return reply;
    }
}

}  // namespace CheckCore
