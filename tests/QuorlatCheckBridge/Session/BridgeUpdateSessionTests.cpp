// The plug-in's session on a fake framework: how it answers each callback,
// which events reach the client, the pending choice and the cancel.
#include <gtest/gtest.h>

#include <cmath>

#include "QuorlatCheckBridge/Protocols/BridgeLaunchArguments.h"
#include "QuorlatCheckBridge/Session/BridgeUpdateSession.h"

using namespace QuorlatCheckBridge;

namespace {

struct Event {
    std::int64_t code;
    double fraction;
    std::optional<std::string> text;
    bool operator==(const Event& other) const {
        const bool sameFraction = fraction == other.fraction || (std::isnan(fraction) && std::isnan(other.fraction));
        return code == other.code && sameFraction && text == other.text;
    }
};
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.code << ", " << e.fraction << ", " << e.text.value_or("none") << "}";
}

class RecordingClient : public QuorlatCheckBridgeClientProtocol {
public:
    void updaterWithEvent(std::int64_t event, double fraction, const std::optional<std::string>& text) override {
        events.push_back({event, fraction, text});
    }
    std::vector<Event> events;
};

struct FakeFramework {
    int made = 0;
    int checks = 0;
    bool inProgress = false;
    std::optional<std::string> startFailure;
    std::vector<std::string>* journal = nullptr;
};

class FakeUpdater : public SoftwareUpdater {
public:
    explicit FakeUpdater(FakeFramework& framework) : framework_(framework) {}
    void start() override {
        if (framework_.startFailure) throw UpdaterStartError(*framework_.startFailure);
    }
    bool sessionInProgress() const override { return framework_.inProgress; }
    void checkForUpdatesUserInitiated() override { ++framework_.checks; }

private:
    FakeFramework& framework_;
};

struct SessionTest : ::testing::Test {
    FakeFramework framework;
    RecordingClient client;
    std::vector<std::string> journal;
    BridgeUpdateSession session{[this](UpdateUserDriver&) {
                                    ++framework.made;
                                    return std::make_unique<FakeUpdater>(framework);
                                },
                                {"QuorlatCheck", "-QuorlatCheckUpdateFeedOverride", "https://feed.test/f.json"}};

    std::function<void(UpdateChoice)> recordChoice() {
        return
            [this](UpdateChoice choice) { journal.push_back(choice == UpdateChoice::install ? "install" : "dismiss"); };
    }
    std::function<void()> record(std::string what) {
        return [this, what] { journal.push_back(what); };
    }
};

TEST_F(SessionTest, CallbackTable) {
    session.start(&client, false);
    ASSERT_EQ(framework.checks, 1);
    bool automatic = true, profile = true;
    session.permissionRequest([&](bool a, bool p) { automatic = a, profile = p; });
    EXPECT_FALSE(automatic);
    EXPECT_FALSE(profile);
    session.userInitiatedCheckBegan(record("cancel check"));
    session.updateFound({false, "2.2"}, recordChoice());
    session.releaseNotesDownloaded();
    session.releaseNotesFailed();
    session.downloadInitiated(record("cancel download"));
    session.downloadExpectedLength(200);
    session.downloadReceived(50);
    session.downloadReceived(150);
    session.downloadReceived(100);
    session.extractionStarted();
    session.extractionProgress(0.25);
    session.readyToInstallAndRelaunch(recordChoice());
    session.installingUpdate(false, record("retry"));
    session.installedAndRelaunched(record("relaunched"));
    session.focusUpdate();
    const std::vector<Event> expected = {{0, -1, {}},   {0, -1, {}}, {1, -1, "2.2"}, {2, -1, {}},
                                         {2, 0.25, {}}, {2, 1, {}},  {2, 1, {}},     {3, -1, {}},
                                         {3, 0.25, {}}, {4, -1, {}}, {4, -1, {}}};
    EXPECT_EQ(client.events, expected);
    EXPECT_EQ(journal, (std::vector<std::string>{"install", "install", "relaunched"}));
    // Extraction dropped the cancellations without running them.
    session.cancel();
    EXPECT_EQ(journal.size(), 3u);
}

TEST_F(SessionTest, UnknownLengthAndTheFeedOverride) {
    session.start(&client, false);
    session.downloadExpectedLength(0);
    session.downloadReceived(10);
    EXPECT_EQ(client.events.back(), (Event{2, -1, {}}));
    EXPECT_EQ(session.feedAddress(), "https://feed.test/f.json");
}

TEST_F(SessionTest, AskFirstHoldsTheChoiceUntilResume) {
    for (bool install : {true, false}) {
        journal.clear();
        session.start(&client, true);
        session.updateFound({false, "2.2"}, recordChoice());
        EXPECT_TRUE(journal.empty());
        EXPECT_TRUE(session.hasPendingChoice());
        session.resume(install);
        session.resume(!install);  // nothing pending any more
        EXPECT_EQ(journal, (std::vector<std::string>{install ? "install" : "dismiss"}));
    }
}

TEST_F(SessionTest, InformationOnlyUpdatesFailAndAreDismissed) {
    session.start(&client, true);
    session.updateFound({true, "3.0"}, recordChoice());
    EXPECT_EQ(client.events.back(), (Event{5, -1, "3.0"}));
    EXPECT_EQ(journal, (std::vector<std::string>{"dismiss"}));
}

TEST_F(SessionTest, CancelAnswersThePendingChoiceBeforeTheCancellationsInOrder) {
    session.start(&client, true);
    session.userInitiatedCheckBegan(record("cancel check"));
    session.updateFound({false, "2.2"}, recordChoice());
    session.downloadInitiated(record("cancel download"));
    session.cancel();
    EXPECT_EQ(journal, (std::vector<std::string>{"dismiss", "cancel check", "cancel download"}));
    const std::size_t sent = client.events.size();

    // Late callbacks are answered but report nothing.
    journal.clear();
    session.updateFound({false, "2.3"}, recordChoice());
    session.updaterError({"late", std::nullopt, {}}, record("acknowledged"));
    session.downloadReceived(5);
    // An install after a cancel is declined.
    session.readyToInstallAndRelaunch(recordChoice());
    EXPECT_EQ(journal, (std::vector<std::string>{"dismiss", "acknowledged", "dismiss"}));
    EXPECT_EQ(client.events.size(), sent);

    // The next start reports again.
    session.start(&client, false);
    EXPECT_EQ(client.events.back(), (Event{0, -1, {}}));
}

TEST_F(SessionTest, NoUpdateReasons) {
    struct Case {
        std::variant<std::monostate, std::int64_t, std::string> reason;
        std::int64_t event;
    };
    const std::vector<Case> cases = {{std::int64_t{0}, 6},  {std::int64_t{1}, 6}, {std::int64_t{2}, 6},
                                     {std::int64_t{3}, 5},  {std::int64_t{4}, 5}, {std::int64_t{-1}, 5},
                                     {std::monostate{}, 6}, {std::string("2"), 6}};
    session.start(&client, false);
    for (const Case& c : cases) {
        journal.clear();
        session.noUpdateFound({"Up to date.", std::string("Nothing to do."), c.reason}, record("acknowledged"));
        EXPECT_EQ(client.events.back(), (Event{c.event, -1, "Up to date. Nothing to do."}));
        EXPECT_EQ(journal, (std::vector<std::string>{"acknowledged"}));
    }
}

TEST_F(SessionTest, ErrorTextsAndStartGuards) {
    EXPECT_EQ(BridgeUpdateSession::errorText({"Failed.", std::nullopt, {}}), "Failed.");
    EXPECT_EQ(BridgeUpdateSession::errorText({"Failed.", std::string("Try again."), {}}), "Failed. Try again.");

    framework.startFailure = "no key";
    session.start(&client, false);
    EXPECT_EQ(client.events, (std::vector<Event>{{5, -1, "no key"}}));
    EXPECT_EQ(framework.checks, 0);
    // The next start makes a new updater.
    framework.startFailure.reset();
    session.start(&client, false);
    EXPECT_EQ(framework.made, 2);
    EXPECT_EQ(framework.checks, 1);

    // A session in progress: no event, no check, later events to the new client.
    framework.inProgress = true;
    RecordingClient second;
    session.start(&second, true);
    EXPECT_EQ(framework.checks, 1);
    EXPECT_TRUE(second.events.empty());
    session.extractionStarted();
    EXPECT_EQ(second.events, (std::vector<Event>{{3, -1, {}}}));
}

TEST_F(SessionTest, DismissedInstallationDropsTheChoiceAndCancellations) {
    session.start(&client, true);
    session.userInitiatedCheckBegan(record("cancel check"));
    session.updateFound({false, "2.2"}, recordChoice());
    session.installationDismissed();
    EXPECT_FALSE(session.hasPendingChoice());
    session.cancel();
    EXPECT_TRUE(journal.empty());
}

TEST(LaunchArgument, ValueAfterTheFirstFlag) {
    const std::string flag = feedOverrideFlag;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {{"app", flag, "https://a"}, "https://a"},
        {{"app", flag, "https://a", flag, "https://b"}, "https://a"},
        {{"app", flag}, std::nullopt},
        {{flag, "https://a"}, std::nullopt},
        {{"app"}, std::nullopt},
        {{}, std::nullopt},
        {{"app", "x", flag, "-QuorlatCheckUpdateAutoStart"}, "-QuorlatCheckUpdateAutoStart"},
    };
    for (const Case& c : cases) EXPECT_EQ(launchArgument(c.arguments, flag), c.value);
}

}  // namespace
