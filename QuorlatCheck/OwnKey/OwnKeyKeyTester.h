#pragma once
// The test of the user's key: one request asking the provider for the
// chosen model's description, with the key. The answer tells whether the
// key works, works without access to that model, or which failure stands
// in the way. One test is one request: no retry, no redirect followed (so
// the key goes to no other host); a key holding a control character never
// enters a header and is answered as an invalid key without sending.

#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "CheckCore/Judges/OwnKeyConnection.h"
#include "CheckCore/Judges/OwnKeyFailure.h"
#include "QuorlatCheck/OwnKey/OwnKeyProvider.h"

namespace QuorlatCheck {

class OwnKeySettings;

// The connection of key tests, shared by copies of a tester.
class OwnKeySessionHolder {
public:
    explicit OwnKeySessionHolder(std::shared_ptr<CheckCore::OwnKeyConnection> session) : session(std::move(session)) {}
    std::shared_ptr<CheckCore::OwnKeyConnection> session;
};

struct OwnKeyKeyTester {
    struct Outcome {
        enum class Kind { failed, works, modelUnavailable };
        Kind kind = Kind::works;
        std::optional<CheckCore::OwnKeyFailure> failure;  // for `failed`

        static Outcome failed(CheckCore::OwnKeyFailure failure) { return {Kind::failed, failure}; }
        static Outcome works() { return {Kind::works, std::nullopt}; }
        static Outcome modelUnavailable() { return {Kind::modelUnavailable, std::nullopt}; }
        // 2xx works; 404 modelUnavailable; 401 invalidKey, 402 billing,
        // 403 forbidden, 408, 409 and 5xx overloaded, 429 rateLimited, any
        // other status (a redirect too) badRequest.
        static Outcome fromStatus(int status);

        bool operator==(const Outcome&) const = default;
    };

    std::shared_ptr<OwnKeySessionHolder> box;

    // A tester over its own 20-second connection (nothing cached or kept).
    static OwnKeyKeyTester make();

    // Sends the test of `key` for the provider's model and waits for the
    // whole reply. Every failure ends in an outcome; only cancellation
    // throws (QuorlatSupport::Cancelled).
    Outcome test(const OwnKeyProvider& provider, std::string_view model, std::string_view key,
                 std::stop_token stop = {}) const;
    // The test of the stored key of the current provider with its chosen
    // model; nothing (and nothing sent) without a stored key. Reads the
    // keyring: never on the interface thread.
    std::optional<Outcome> test(const OwnKeySettings& settings, std::stop_token stop = {}) const;
};

const char* caseName(OwnKeyKeyTester::Outcome::Kind kind) noexcept;

}  // namespace QuorlatCheck
