#pragma once
// Everything that depends on the hosted service's wire form: the request
// body, the HTTP request around it, the reading of a reply, and the
// service's model id, effort level and prices. The transport and the judge
// speak only to this interface.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CheckCore/Judges/OwnKeyPricing.h"
#include "CheckCore/Judges/OwnKeyRecords.h"
#include "CheckCore/Judges/OwnKeySecret.h"

namespace CheckCore {

// One HTTP request, built once and sent unchanged on every attempt.
struct OwnKeyHTTPRequest {
    std::string url;
    std::string method = "POST";
    // In sending order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Seconds without progress before the exchange is given up.
    double timeout = 60;
};

// Response headers: lower-cased name to value.
using OwnKeyHeaders = std::map<std::string, std::string>;

class OwnKeyDialect {
public:
    virtual ~OwnKeyDialect() = default;

    virtual std::string provider() const = 0;
    virtual std::string model() const = 0;
    virtual std::optional<std::string> effortLevel() const = 0;
    virtual std::optional<OwnKeyPricing> pricing(const std::string& model) const = 0;
    virtual std::vector<OwnKeyPricing> fallbackPricings() const = 0;
    // The request body, byte for byte; cannot fail.
    virtual std::string body(const OwnKeyPrompt& prompt) const = 0;
    // The complete request; cannot fail.
    virtual OwnKeyHTTPRequest request(const std::string& body, const OwnKeySecret& secret) const = 0;
    // Reads a reply. Throws OwnKeyError (http or malformedResponse) with
    // texts redacted against `secret` and key-shaped text.
    virtual OwnKeyReply reply(int status, const OwnKeyHeaders& headers, const std::string& data,
                              const OwnKeySecret* secret) const = 0;
};

// The dialect of a provider id as the settings hold it; none for an
// unknown provider.
std::shared_ptr<OwnKeyDialect> ownKeyDialect(const std::string& provider, const std::string& model);

}  // namespace CheckCore
