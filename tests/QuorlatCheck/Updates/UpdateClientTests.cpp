// The update client on a fake plug-in: availability, events by origin,
// fractions, the user's answers and their guards, loading failures with
// their log lines, and the automatic start.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "QuorlatCheck/Updates/UpdateClient.h"
#include "tests/QuorlatCheck/Updates/FakeUpdaterPlugin.h"
#include "tests/QuorlatCheck/Updates/UpdateFixtures.h"
#include "tests/Support/QtTestApplication.h"
#include "tests/Support/TempFolder.h"

QUORLAT_QT_TEST_APPLICATION;

using namespace QuorlatCheck;
using UpdateFlow::Origin;
using UpdateFlow::Phase;
namespace fs = std::filesystem;

namespace {

using UpdatesTest::validKey;

struct ClientTest : ::testing::Test {
    TestSupport::TempFolder folder;
    UpdatesTest::FakeUpdaterPlugin plugin;
    UpdatesTest::NotAnUpdater stranger;
    QObject* loaded = &plugin;
    int loads = 0;
    std::vector<std::string> lines;
    std::vector<std::string> opened;

    UpdateClient::Environment environment() {
        UpdateClient::Environment made = UpdatesTest::clientEnvironment(folder.path(), plugin);
        made.arguments = {"QuorlatCheck"};
        made.load = [this](const fs::path&, std::string& error) -> QObject* {
            ++loads;
            if (!loaded) error = "cannot open";
            return loaded;
        };
        made.log = [this](const std::string& line) { lines.push_back(line); };
        made.openAddress = [this](const std::string& address) { opened.push_back(address); };
        return made;
    }
};

TEST_F(ClientTest, AvailabilityNeedsEveryPiece) {
    struct Case {
        std::string name;
        std::function<void(UpdateClient::Environment&)> change;
        bool available;
    };
    const std::vector<Case> cases = {
        {"complete", [](auto&) {}, true},
        {"http feed", [](auto& e) { e.feedAddress = "http://updates.test/feed.json"; }, false},
        {"no host", [](auto& e) { e.feedAddress = "https:///feed.json"; }, false},
        {"key of spaces", [](auto& e) { e.publicKey = "  \t "; }, false},
        {"short key", [](auto& e) { e.publicKey = "c2hvcnQ="; }, false},
        {"key with spaces around", [](auto& e) { e.publicKey = " " + validKey + "\t"; }, true},
        {"store channel", [](auto& e) { e.channel = AppUpdateChannel::appStore; }, false},
        {"no plug-in", [](auto& e) { fs::remove(e.pluginsFolder / UpdateClient::pluginFileName); }, false},
        {"no install folder", [](auto& e) { e.installFolder = "/nonexistent/app"; }, false},
    };
    for (const Case& c : cases) {
        auto made = environment();
        c.change(made);
        UpdateClient client(made);
        EXPECT_EQ(client.isAvailable(), c.available) << c.name;
        // Decided once for the process.
        fs::remove(made.pluginsFolder / UpdateClient::pluginFileName);
        EXPECT_EQ(client.isAvailable(), c.available) << c.name;
    }
}

TEST_F(ClientTest, AnUnavailableClientStartsNothing) {
    auto made = environment();
    made.publicKey.clear();
    UpdateClient client(made);
    client.start(Origin::checkForUpdates);
    EXPECT_EQ(client.phase(), Phase::idle());
    EXPECT_EQ(loads, 0);
}

TEST_F(ClientTest, EventsByOrigin) {
    struct Case {
        std::int64_t code;
        std::optional<std::string> text;
        Phase check;
        Phase update;
    };
    const std::vector<Case> cases = {
        {0, {}, Phase::checking(), Phase::checking()},
        {1, "2.2", Phase::available("2.2"), Phase::downloading(std::nullopt)},
        {1, {}, Phase::available(""), Phase::downloading(std::nullopt)},
        {2, {}, Phase::downloading(std::nullopt), Phase::downloading(std::nullopt)},
        {3, {}, Phase::extracting(std::nullopt), Phase::extracting(std::nullopt)},
        {4, {}, Phase::installing(), Phase::installing()},
        {5, "broken", Phase::failed("broken"), Phase::failed("broken")},
        {5, {}, Phase::failed(std::nullopt), Phase::failed(std::nullopt)},
        {6, "newest", Phase::upToDate(), Phase::failed("newest")},
    };
    for (const Case& c : cases) {
        for (Origin origin : {Origin::checkForUpdates, Origin::update}) {
            UpdateClient client(environment());
            client.start(origin);
            ASSERT_EQ(plugin.calls.back(), origin == Origin::checkForUpdates ? "start askFirst" : "start");
            client.updaterWithEvent(c.code, -1, c.text);
            EXPECT_EQ(client.phase(), origin == Origin::checkForUpdates ? c.check : c.update)
                << c.code << " " << UpdateFlow::caseName(origin) << " " << client.phase().text();
        }
    }
}

TEST_F(ClientTest, FractionsAndUnknownCodes) {
    struct Case {
        double fraction;
        std::optional<double> kept;
    };
    const std::vector<Case> cases = {{-1, {}}, {1.5, {}}, {std::nan(""), {}}, {0, 0.0}, {1, 1.0}, {0.4, 0.4}};
    UpdateClient client(environment());
    client.start(Origin::update);
    for (const Case& c : cases) {
        client.updaterWithEvent(2, c.fraction, std::nullopt);
        EXPECT_EQ(client.phase(), Phase::downloading(c.kept)) << c.fraction;
        client.updaterWithEvent(3, c.fraction, std::nullopt);
        EXPECT_EQ(client.phase(), Phase::extracting(c.kept)) << c.fraction;
    }
    const Phase before = client.phase();
    client.updaterWithEvent(7, -1, std::nullopt);
    client.updaterWithEvent(-1, -1, std::nullopt);
    EXPECT_EQ(client.phase(), before);
}

TEST_F(ClientTest, LogLines) {
    UpdateClient client(environment());
    client.start(Origin::checkForUpdates);
    client.updaterWithEvent(0, -1, std::nullopt);
    client.updaterWithEvent(1, -1, std::string("2.2"));
    client.install();
    client.updaterWithEvent(2, -1, std::nullopt);
    client.updaterWithEvent(2, 0.5, std::nullopt);  // progress: not logged
    client.updaterWithEvent(3, 0, std::nullopt);    // progress: not logged
    client.updaterWithEvent(5, -1, std::string("disk full"));
    client.updaterWithEvent(9, -1, std::nullopt);  // unknown: not logged
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "[check-update] event=0 phase=checking", "[check-update] event=1 phase=available(2.2)",
                  "[check-update] event=2 phase=downloading(nil)", "[check-update] event=5 phase=failed(disk full)"}));
}

TEST_F(ClientTest, EventsAfterCancelLeaveTheClientIdle) {
    UpdateClient client(environment());
    client.start(Origin::checkForUpdates);
    client.cancel();
    EXPECT_EQ(plugin.calls.back(), "cancel");
    EXPECT_EQ(client.phase(), Phase::idle());
    lines.clear();
    client.updaterWithEvent(1, -1, std::string("2.2"));
    client.updaterWithEvent(5, -1, std::string("late"));
    EXPECT_EQ(client.phase(), Phase::idle());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[check-update] event=1 phase=idle", "[check-update] event=5 phase=idle"}));
}

TEST_F(ClientTest, StartsAndAnswersAreGuardedByThePhase) {
    UpdateClient client(environment());
    // Busy phases: a second start does nothing.
    for (auto [code, fraction] :
         std::vector<std::pair<std::int64_t, double>>{{0, -1}, {1, -1}, {2, 0.5}, {3, -1}, {4, -1}}) {
        client.start(Origin::checkForUpdates);
        client.updaterWithEvent(code, fraction, std::string("2.2"));
        const auto calls = plugin.calls.size();
        client.start(Origin::update);
        EXPECT_EQ(plugin.calls.size(), calls) << code;
        EXPECT_EQ(client.origin(), Origin::checkForUpdates);
        client.updaterWithEvent(5, -1, std::nullopt);
        client.dismiss();
    }
    // After a failure or an up-to-date answer a start begins again.
    for (std::int64_t code : {5, 6}) {
        client.start(Origin::checkForUpdates);
        client.updaterWithEvent(code, -1, std::nullopt);
        const auto calls = plugin.calls.size();
        client.start(Origin::checkForUpdates, std::string("https://page.test/"));
        EXPECT_EQ(plugin.calls.size(), calls + 1);
        EXPECT_EQ(client.phase(), Phase::checking());
        EXPECT_EQ(client.downloadPage(), "https://page.test/");
        client.cancel();
    }
    plugin.calls.clear();
    // Answers outside their phases do nothing.
    client.install();
    client.later();
    client.dismiss();
    client.cancel();
    EXPECT_TRUE(plugin.calls.empty());
    client.start(Origin::checkForUpdates);
    client.updaterWithEvent(1, -1, std::string("2.2"));
    client.later();
    EXPECT_EQ(client.phase(), Phase::idle());
    client.start(Origin::checkForUpdates);
    client.updaterWithEvent(1, -1, std::string("2.2"));
    client.install();
    EXPECT_EQ(client.phase(), Phase::downloading(std::nullopt));
    client.updaterWithEvent(3, -1, std::nullopt);
    client.cancel();  // extraction cannot be cancelled
    EXPECT_EQ(client.phase(), Phase::extracting(std::nullopt));
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"start askFirst", "dismiss", "start askFirst", "install"}));
}

TEST_F(ClientTest, OpeningThePageClosesTheFailedCard) {
    UpdateClient client(environment());
    client.start(Origin::update, std::string("https://quorlat.test/download"));
    client.updaterWithEvent(5, -1, std::string("refused"));
    client.openPage();
    EXPECT_EQ(client.phase(), Phase::idle());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://quorlat.test/download"}));
}

TEST_F(ClientTest, LoadFailuresAreLoggedAndTriedAgain) {
    struct Case {
        std::function<void(ClientTest&, UpdateClient::Environment&)> breakIt;
        std::string line;
    };
    const std::vector<Case> cases = {
        {[](ClientTest&, auto& e) { fs::remove(e.pluginsFolder / UpdateClient::pluginFileName); },
         "[check-update] plugin load failed: QuorlatCheckBridge.so not in plugins"},
        {[](ClientTest& t, auto&) { t.loaded = nullptr; },
         "[check-update] plugin load failed: QuorlatCheckBridge.so did not load"},
        {[](ClientTest& t, auto&) { t.loaded = &t.stranger; },
         "[check-update] plugin load failed: the principal class lacks QuorlatCheckBridgeUpdaterProtocol"},
    };
    for (const Case& c : cases) {
        lines.clear();
        loaded = &plugin;
        auto made = environment();
        UpdateClient client(made);
        ASSERT_TRUE(client.isAvailable());
        c.breakIt(*this, made);
        client.start(Origin::checkForUpdates);
        EXPECT_EQ(client.phase(), Phase::failed(std::nullopt));
        EXPECT_EQ(lines, (std::vector<std::string>{c.line}));
        // Mended, the next start loads it.
        loaded = &plugin;
        std::ofstream(made.pluginsFolder / UpdateClient::pluginFileName) << "plug-in";
        client.start(Origin::checkForUpdates);
        EXPECT_EQ(client.phase(), Phase::checking());
        EXPECT_EQ(plugin.client, &client);
    }
}

TEST_F(ClientTest, AutomaticStart) {
    const std::string feed = "-QuorlatCheckUpdateFeedOverride";
    const std::string autoStart = "-QuorlatCheckUpdateAutoStart";
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Origin> origin;
    };
    const std::vector<Case> cases = {
        {{"QuorlatCheck", autoStart, "check"}, std::nullopt},
        {{"QuorlatCheck", autoStart, "check", feed, "http://127.0.0.1:9/feed.json"}, Origin::checkForUpdates},
        {{"QuorlatCheck", feed, "http://127.0.0.1:9/feed.json", autoStart, "YES"}, Origin::update},
        {{"QuorlatCheck", feed, "http://127.0.0.1:9/feed.json", autoStart, "true"}, Origin::update},
        {{"QuorlatCheck", feed, "http://127.0.0.1:9/feed.json", autoStart, "1"}, Origin::update},
        {{"QuorlatCheck", feed, "http://127.0.0.1:9/feed.json", autoStart, "false"}, std::nullopt},
        {{"QuorlatCheck", feed, "http://127.0.0.1:9/feed.json", autoStart, "Check"}, std::nullopt},
        {{"QuorlatCheck", feed, "http://127.0.0.1:9/feed.json", autoStart}, std::nullopt},
        {{"QuorlatCheck", feed, "http://127.0.0.1:9/feed.json"}, std::nullopt},
    };
    for (const Case& c : cases) {
        lines.clear();
        plugin.calls.clear();
        auto made = environment();
        made.arguments = c.arguments;
        UpdateClient client(made);
        client.autoStartIfRequested();
        if (!c.origin) {
            EXPECT_TRUE(plugin.calls.empty());
            EXPECT_TRUE(lines.empty());
            continue;
        }
        EXPECT_EQ(client.origin(), *c.origin);
        EXPECT_EQ(plugin.calls,
                  (std::vector<std::string>{*c.origin == Origin::checkForUpdates ? "start askFirst" : "start"}));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), std::string("[check-update] auto start ") + UpdateFlow::caseName(*c.origin) +
                                     " (feed override: http://127.0.0.1:9/feed.json)");
    }
}

}  // namespace
