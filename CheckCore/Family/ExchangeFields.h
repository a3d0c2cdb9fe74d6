#pragma once
// Field codecs the exchange records share: texts that must be a SHA-1 or a
// request id, checked as soon as they are read so that a file with several
// faults reports the first in field order.

#include <string>

#include "CheckCore/Family/FamilyExchange.h"
#include "QuorlatSupport/Json.h"

namespace CheckCore {

// 40 lower-case hexadecimal digits; anything else fails "Not a SHA-1".
struct SHA1Text {
    void read(const QuorlatSupport::JsonReader& reader, const char* key, std::string& out) const {
        out = reader.string(key);
        if (!FamilyExchange::isSHA1(out))
            throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::dataCorrupted,
                                            reader.where(key) + ": Not a SHA-1");
    }
};

// A request id; anything else fails "Not a request id: <text>".
struct RequestIDText {
    void read(const QuorlatSupport::JsonReader& reader, const char* key, std::string& out) const {
        out = reader.string(key);
        if (!FamilyExchange::isRequestID(out))
            throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::dataCorrupted,
                                            reader.where(key) + ": Not a request id: " + out);
    }
};

}  // namespace CheckCore
