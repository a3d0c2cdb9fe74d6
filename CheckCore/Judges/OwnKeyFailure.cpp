/*
 * Maps a failed own-key call to a coarse OwnKeyFailure kind, from an HTTP status, an exception or
 * an exception_ptr. The exception_ptr form rethrows the error and passes any standard exception to
 * the exception form. That form checks for OwnKeyError, then OwnKeyConnection::Error. Anything
 * else, including a null pointer or a non-standard exception, becomes unreadable.
 */
#include "CheckCore/Judges/OwnKeyFailure.h"

#include "CheckCore/Judges/OwnKeyConnection.h"
#include "CheckCore/Judges/OwnKeyRecords.h"

namespace CheckCore {

OwnKeyFailure ownKeyFailure(int status) noexcept {
    switch (status) {
        case 401: return OwnKeyFailure::invalidKey;
        case 402: return OwnKeyFailure::billing;
        case 403: return OwnKeyFailure::forbidden;
        // Timeouts, conflicts and every 5xx status count as overloaded. Any status not listed,
        // including a 2xx, becomes badRequest.
        case 408:
        case 409: return OwnKeyFailure::overloaded;
        case 429: return OwnKeyFailure::rateLimited;
        default: return status >= 500 && status <= 599 ? OwnKeyFailure::overloaded : OwnKeyFailure::badRequest;
    }
}

OwnKeyFailure ownKeyFailure(const std::exception& error) noexcept {
    if (const auto* own = dynamic_cast<const OwnKeyError*>(&error)) {
        switch (own->failure()) {
            case OwnKeyError::Failure::http: return ownKeyFailure(own->status());
            case OwnKeyError::Failure::network: return OwnKeyFailure::offline;
            case OwnKeyError::Failure::malformedResponse:
            case OwnKeyError::Failure::notInCache: return OwnKeyFailure::unreadable;
        }
    }
    if (const auto* connection = dynamic_cast<const OwnKeyConnection::Error*>(&error)) {
        // A reply that is not HTTP cannot be read; every other connection failure counts as
        // offline.
        return connection->failure() == OwnKeyConnection::Failure::notHTTP ? OwnKeyFailure::unreadable
                                                                           : OwnKeyFailure::offline;
    }
    return OwnKeyFailure::unreadable;
}

OwnKeyFailure ownKeyFailure(const std::exception_ptr& error) noexcept {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ownKeyFailure(e);
    } catch (...) {
    }
    return OwnKeyFailure::unreadable;
}

}  // namespace CheckCore
