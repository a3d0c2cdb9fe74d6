// The failure kinds of own-key requests: by HTTP status during a run, by
// the error sending threw, their raw values and which need the settings.

#include <gtest/gtest.h>

#include "CheckCore/Judges/OwnKeyConnection.h"
#include "CheckCore/Judges/OwnKeyFailure.h"
#include "CheckCore/Judges/OwnKeyRecords.h"

using namespace CheckCore;
using F = OwnKeyFailure;

TEST(OwnKeyFailure, ByStatus) {
    const std::pair<int, F> cases[] = {
        {401, F::invalidKey}, {402, F::billing},    {403, F::forbidden},  {408, F::overloaded},  {409, F::overloaded},
        {500, F::overloaded}, {503, F::overloaded}, {599, F::overloaded}, {429, F::rateLimited}, {404, F::badRequest},
        {418, F::badRequest}, {400, F::badRequest}, {302, F::badRequest}, {600, F::badRequest}};
    for (const auto& [status, kind] : cases) EXPECT_EQ(ownKeyFailure(status), kind) << status;
}

TEST(OwnKeyFailure, ByError) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        F kind;
    } cases[] = {
        {"http 401", std::make_exception_ptr(OwnKeyError::http(401, std::nullopt, "no")), F::invalidKey},
        {"http 529", std::make_exception_ptr(OwnKeyError::http(529, std::nullopt, "busy")), F::overloaded},
        {"network", std::make_exception_ptr(OwnKeyError::network("URLError 28")), F::offline},
        {"malformed", std::make_exception_ptr(OwnKeyError::malformedResponse()), F::unreadable},
        {"not in cache", std::make_exception_ptr(OwnKeyError::notInCache()), F::unreadable},
        {"a connection's own error",
         std::make_exception_ptr(OwnKeyConnection::Error(OwnKeyConnection::Failure::timedOut, 28, "slow")), F::offline},
        {"anything else", std::make_exception_ptr(std::runtime_error("odd")), F::unreadable},
        {"not even an exception", std::make_exception_ptr(42), F::unreadable},
    };
    for (const Case& c : cases) EXPECT_EQ(ownKeyFailure(c.error), c.kind) << c.name;
}

TEST(OwnKeyFailure, RawValuesAndSettings) {
    const std::vector<F> all = QuorlatSupport::allCases<F>();
    ASSERT_EQ(all.size(), 8u);
    const char* raw[] = {"invalidKey", "forbidden", "billing",    "rateLimited",
                         "overloaded", "offline",   "badRequest", "unreadable"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(QuorlatSupport::rawValue(all[i]), raw[i]);
        EXPECT_EQ(QuorlatSupport::fromRawValue<F>(raw[i]), all[i]);
        EXPECT_EQ(needsSettings(all[i]), i < 3) << raw[i];
    }
    EXPECT_FALSE(QuorlatSupport::fromRawValue<F>("InvalidKey"));
}
