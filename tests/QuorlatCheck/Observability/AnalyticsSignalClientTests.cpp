#include "QuorlatCheck/Observability/AnalyticsSignalClient.h"

#include <gtest/gtest.h>

#include "QuorlatSupport/Json.h"
#include "tests/QuorlatCheck/Observability/ObservabilityFakes.h"

using namespace QuorlatCheck;

TEST(AnalyticsSignalClient, SignalsGoOnlyWhileEnabledWithTheirPrefix) {
    auto transport = std::make_shared<TestSupport::FakeTransport>();
    AnalyticsSignalClient client("https://signals.example/v1/", transport);
    client.send("App.launched", {});  // not initialised: dropped
    auto configuration = std::make_shared<AnalyticsConfiguration>("C0FFEE-1234");
    configuration->defaultSignalPrefix = "Check.";
    configuration->analyticsDisabled = true;
    client.initialize(configuration);
    client.send("App.launched", {});  // disabled: dropped
    configuration->analyticsDisabled = false;
    client.send("Run.finished", {{"mode", "rules"}, {"complete", "yes"}});
    client.waitUntilSent();

    const auto sent = transport->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, "https://signals.example/v1/");
    const QuorlatSupport::Json body = QuorlatSupport::parseJson(sent[0].body);
    ASSERT_TRUE(body.is_array());
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]["appID"], "C0FFEE-1234");
    EXPECT_EQ(body[0]["type"], "Check.Run.finished");
    EXPECT_EQ(body[0]["payload"], (QuorlatSupport::Json{{"complete", "yes"}, {"mode", "rules"}}));
    EXPECT_FALSE(body[0].contains("clientUser"));
}

TEST(AnalyticsSignalClient, WithoutAnAddressNothingIsSent) {
    auto transport = std::make_shared<TestSupport::FakeTransport>();
    AnalyticsSignalClient client("", transport);
    client.initialize(std::make_shared<AnalyticsConfiguration>("C0FFEE-1234"));
    client.send("App.launched", {});
    client.waitUntilSent();
    EXPECT_TRUE(transport->sent().empty());
}
