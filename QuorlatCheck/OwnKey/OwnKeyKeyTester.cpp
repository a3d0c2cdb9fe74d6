/*
 * Sends one key-test request through the connection shared in the tester's box and maps either the
 * reply's status or the connection's error to an outcome. The settings form supplies the provider,
 * model and stored key itself.
 */
#include "QuorlatCheck/OwnKey/OwnKeyKeyTester.h"

#include "CheckCore/Judges/OwnKeySecret.h"
#include "QuorlatCheck/OwnKey/OwnKeySettings.h"
#include "QuorlatSupport/Cancellation.h"

namespace QuorlatCheck {

using CheckCore::OwnKeyConnection;
using CheckCore::OwnKeyFailure;

OwnKeyKeyTester::Outcome OwnKeyKeyTester::Outcome::fromStatus(int status) {
    // 200 gives works and 404 modelUnavailable; every other status, including redirects and 1xx,
    // is classified by ownKeyFailure.
    if (status >= 200 && status <= 299) return works();
    if (status == 404) return modelUnavailable();
    return failed(CheckCore::ownKeyFailure(status));
}

OwnKeyKeyTester OwnKeyKeyTester::make() {
    return {std::make_shared<OwnKeySessionHolder>(
        std::make_shared<CheckCore::CurlOwnKeyConnection>(OwnKeyProvider::keyTestTimeout))};
}

OwnKeyKeyTester::Outcome OwnKeyKeyTester::test(const OwnKeyProvider& provider, std::string_view model,
                                               std::string_view key, std::stop_token stop) const {
    // Checked before the request is built, so such a key is never placed in a header.
    if (CheckCore::OwnKeySecret(key).breaksHeaderLine()) return Outcome::failed(OwnKeyFailure::invalidKey);
    const CheckCore::OwnKeyHTTPRequest request = provider.keyTestRequest(model, key);
    CheckCore::OwnKeyHTTPResponse response;
    try {
        response = box->session->send(request, stop);
    } catch (const OwnKeyConnection::Error& e) {
        // An error that arrives while a stop was requested is treated as cancellation whatever its
        // failure, so a stopped test never reports offline.
        if (e.failure() == OwnKeyConnection::Failure::cancelled || stop.stop_requested())
            throw QuorlatSupport::Cancelled();
        if (e.failure() == OwnKeyConnection::Failure::notHTTP) return Outcome::failed(OwnKeyFailure::unreadable);
        return Outcome::failed(OwnKeyFailure::offline);
    } catch (const QuorlatSupport::Cancelled&) {
        throw;
    } catch (...) {
        return Outcome::failed(OwnKeyFailure::unreadable);
    }
    return Outcome::fromStatus(response.status);
}

std::optional<OwnKeyKeyTester::Outcome> OwnKeyKeyTester::test(const OwnKeySettings& settings,
                                                              std::stop_token stop) const {
    const OwnKeyProvider provider = settings.provider();
    const std::optional<std::string> key = settings.storedKey(provider.id);
    if (!key) return std::nullopt;
    return test(provider, settings.model(provider).id, *key, stop);
}

const char* caseName(OwnKeyKeyTester::Outcome::Kind kind) noexcept {
    switch (kind) {
        case OwnKeyKeyTester::Outcome::Kind::failed: return "failed";
        case OwnKeyKeyTester::Outcome::Kind::works: return "works";
        case OwnKeyKeyTester::Outcome::Kind::modelUnavailable: return "modelUnavailable";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

}  // namespace QuorlatCheck
