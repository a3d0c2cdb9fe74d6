#pragma once
// The own-key transport that talks to the hosted service: builds the HTTP
// request through the dialect, sends it on a shared connection, reads the
// reply through the dialect, and retries what a later attempt can mend
// (overload and rate limits by status, transient network faults), honouring
// "retry-after" and "x-should-retry" and capping every wait. Every error
// text it makes is redacted against the key and key-shaped text.

#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

#include "CheckCore/Judges/OwnKeyConnection.h"
#include "CheckCore/Judges/OwnKeyDialect.h"
#include "CheckCore/Judges/OwnKeyLedger.h"
#include "CheckCore/Judges/OwnKeyRecords.h"
#include "CheckCore/Judges/OwnKeySecret.h"

namespace CheckCore {

// Retry limits of the own-key HTTP client.
struct OwnKeyRetry {
    int maxAttempts = 5;             // sends of one body, the first included
    double base = 2;                 // the first back-off, seconds
    double maxBackoff = 60;          // the longest back-off the client computes
    double longestRetryAfter = 300;  // the longest wait a "retry-after" may ask for

    // The back-off after failed attempt n (from 1): base * 2^(n-1), at
    // most maxBackoff.
    double delay(int attempt) const noexcept;
};

class OwnKeyHTTPClient : public OwnKeyTransport {
public:
    using Retry = OwnKeyRetry;

    // Waits the given seconds; throws QuorlatSupport::Cancelled when `stop` is
    // requested meanwhile.
    using Sleep = std::function<void(double seconds, std::stop_token stop)>;

    // The sleep the application uses: negative waits count as zero; a stop
    // request ends the wait at once.
    static void realSleep(double seconds, std::stop_token stop);

    // The connection of an own-key run: `timeout` bounds one whole exchange.
    static std::shared_ptr<OwnKeyConnection> makeSession(double timeout);

    OwnKeyHTTPClient(std::shared_ptr<const OwnKeyDialect> dialect, OwnKeySecret secret,
                     std::shared_ptr<OwnKeyConnection> session, Retry retry = {}, Sleep sleep = realSleep,
                     std::shared_ptr<OwnKeyLedger> ledger = nullptr)
        : dialect_(std::move(dialect)),
          secret_(std::move(secret)),
          session_(std::move(session)),
          retry_(retry),
          sleep_(std::move(sleep)),
          ledger_(std::move(ledger)) {}

    // Throws OwnKeyError or QuorlatSupport::Cancelled. A key holding CR, LF or NUL
    // is refused before anything is sent (network error, never a header).
    OwnKeyReply send(const std::string& body, std::stop_token stop) override;
    // Every attempt, the first and each retry, is admitted by `attempts`
    // before it goes out and told how it ended. A retry that is not
    // admitted ends the send with the failure before it; a refusal thrown
    // by admit() passes through unchanged.
    OwnKeyReply send(const std::string& body, std::stop_token stop, OwnKeyAttempts& attempts) override;

    const Retry& retry() const noexcept { return retry_; }
    void setRetry(Retry retry) noexcept { retry_ = retry; }
    void setSleep(Sleep sleep) { sleep_ = std::move(sleep); }

    // The wait a "retry-after" value asks for, in seconds, before capping:
    // a decimal number after trimming spaces and tabs; negative and NaN
    // count as 0; none when it does not parse (an HTTP date, for one).
    static std::optional<double> retryAfterSeconds(std::string_view value);
    static bool isRetryableStatus(int status) noexcept {
        return status == 408 || status == 409 || status == 429 || (status >= 500 && status <= 599);
    }

private:
    std::shared_ptr<const OwnKeyDialect> dialect_;
    OwnKeySecret secret_;
    std::shared_ptr<OwnKeyConnection> session_;
    Retry retry_;
    Sleep sleep_;
    std::shared_ptr<OwnKeyLedger> ledger_;
};

}  // namespace CheckCore
