// Asking the update-information endpoint and keeping its answer: the due
// rule, the request, what is stored for each kind of answer, and the
// quiet failures (refused, silent, wrong status).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Updates/Check/AppUpdateChecker.h"
#include "QuorlatSupport/ISO8601.h"
#include "QuorlatSupport/Json.h"
#include "tests/QuorlatCheck/Updates/Check/FeedServer.h"
#include "tests/Support/TempFolder.h"

using namespace QuorlatCheck;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

namespace {

const Clock::time_point t0 = Clock::from_time_t(1'800'000'000);

struct CheckerTest : ::testing::Test {
    TestSupport::TempFolder folder;
    SettingsStore store{folder.path() / "settings.json"};
    UpdatesTest::FeedServer server;

    AppUpdateChecker checker(std::optional<std::int64_t> build = std::nullopt) {
        AppUpdateChecker made;
        made.endpoint = server.endpoint();
        made.platform = "check-linux";
        made.channel = AppUpdateChannel::direct;
        made.version = "2.1.0";
        made.build = build;
        made.defaults = &store;
        made.send = sendUpdateFeedRequest;
        return made;
    }
};

TEST(AppUpdateCheckerDue, SixHoursOrAClockSetBack) {
    struct Case {
        std::optional<Clock::time_point> checkedAt;
        bool due;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true}, {t0 - 21'599s, false}, {t0 - 21'600s, true},
        {t0 - 30'000s, true}, {t0, false},           {t0 + 60s, true},
    };
    for (const Case& c : cases) EXPECT_EQ(AppUpdateChecker::isDue(c.checkedAt, t0), c.due);
}

TEST_F(CheckerTest, SendsTheClientHeaderAndStoresTheTrimmedAnswer) {
    server.answer(200, R"({"news": 1, "platforms": {"check-linux": {"latestVersion": "2.2", "x": [1]},
                          "check-macos": {"latestVersion": "9"}}})");
    checker().fetch(t0);
    checker(318).fetch(t0 + 1s);
    AppUpdateChecker noVersion = checker();
    noVersion.version = "";
    noVersion.fetch(t0 + 2s);
    EXPECT_EQ(server.clientHeaders(),
              (std::vector<std::string>{"check-linux/2.1.0", "check-linux/2.1.0 (318)", "check-linux/"}));
    EXPECT_EQ(server.acceptHeaders().front(), "application/json");
    EXPECT_EQ(store.string(SettingsKey::appUpdateAnswer),
              R"({"platforms":{"check-linux":{"latestVersion":"2.2","x":[1]}}})");
    EXPECT_EQ(checker().checkedAt(), t0 + 2s);
    EXPECT_EQ(checker().answeredAt(), t0 + 2s);
    ASSERT_TRUE(checker().cachedInfo());
    EXPECT_EQ(checker().cachedInfo()->latestVersion, "2.2");
}

TEST_F(CheckerTest, UnusableAnswersWriteOnlyTheCheckTime) {
    server.answer(200, R"({"platforms": {"check-linux": {"latestVersion": "2.2"}}})");
    checker().fetch(t0);
    const std::string kept = store.string(SettingsKey::appUpdateAnswer);
    struct Case {
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {500, R"({"platforms": {"check-linux": {"latestVersion": "3"}}})"},
        {304, R"({"platforms": {"check-linux": {"latestVersion": "3"}}})"},
        {200, R"({"news": {"check-linux": {"latestVersion": "3"}}})"},
        {200, R"({"platforms": []})"},
        {200, R"([])"},
        {200, "not json"},
    };
    Clock::time_point now = t0;
    for (const Case& c : cases) {
        now += 1h;
        server.answer(c.status, c.body);
        checker().fetch(now);
        EXPECT_EQ(store.string(SettingsKey::appUpdateAnswer), kept) << c.status << " " << c.body;
        EXPECT_EQ(checker().answeredAt(), t0);
        EXPECT_EQ(checker().checkedAt(), now);
    }
}

TEST_F(CheckerTest, AnAnswerForAnotherPlatformOnlyLeavesAnEmptyEntry) {
    server.answer(200, R"({"platforms": {"check-linux": {"latestVersion": "2.2"}}})");
    checker().fetch(t0);
    server.answer(200, R"({"platforms": {"check-macos": {"latestVersion": "9"}}})");
    checker().fetch(t0 + 1s);
    EXPECT_EQ(store.string(SettingsKey::appUpdateAnswer), R"({"platforms":{"check-linux":{}}})");
    EXPECT_EQ(checker().cachedInfo(), AppUpdateInfo::empty());
}

TEST_F(CheckerTest, RefusedAndSilentServersStayQuiet) {
    // Nothing listens on a port just given up; another listens but never answers.
    int refusedPort = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        refusedPort = ntohs(address.sin_port);
        ::close(fd);
    }
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);
    const int silentPort = ntohs(address.sin_port);

    for (int port : {refusedPort, silentPort}) {
        AppUpdateChecker quiet = checker();
        quiet.endpoint = "http://127.0.0.1:" + std::to_string(port) + "/api/app-update";
        // The transport's own time-out, shortened for the test.
        quiet.send = [](const UpdateFeedRequest& request) {
            EXPECT_EQ(request.timeout, 15s);
            UpdateFeedRequest shorter = request;
            shorter.timeout = 1s;
            return sendUpdateFeedRequest(shorter);
        };
        EXPECT_NO_THROW(quiet.fetch(t0));
        EXPECT_EQ(quiet.checkedAt(), t0);
        EXPECT_FALSE(store.isStored(SettingsKey::appUpdateAnswer));
        EXPECT_FALSE(AppUpdateChecker::isDue(quiet.checkedAt(), t0 + 1h));
    }
    ::close(silent);
}

TEST_F(CheckerTest, PlainHttpIsSentOnlyToThisMachine) {
    UpdateFeedRequest request;
    request.url = "http://example.com/api/app-update";
    EXPECT_THROW(sendUpdateFeedRequest(request), std::runtime_error);
    request.url = "ftp://127.0.0.1/x";
    EXPECT_THROW(sendUpdateFeedRequest(request), std::runtime_error);
}

TEST_F(CheckerTest, StoredValuesOfTheWrongKindCountAsAbsent) {
    store.set(SettingsKey::appUpdateCheckedAt, std::int64_t{5});
    store.set(SettingsKey::appUpdateAnswer, true);
    store.set(SettingsKey::appUpdateAnsweredAt, "yesterday");
    EXPECT_EQ(checker().checkedAt(), std::nullopt);
    EXPECT_EQ(checker().answeredAt(), std::nullopt);
    EXPECT_EQ(checker().cachedInfo(), std::nullopt);
    store.set(SettingsKey::appUpdateAnswer, "{damaged");
    EXPECT_EQ(checker().cachedInfo(), std::nullopt);
}

TEST_F(CheckerTest, PendingNoticeAndTheStoredAnswerForTheMainlandRule) {
    store.set(SettingsKey::appUpdateAnswer,
              R"({"platforms":{"check-linux":{"latestVersion":"2.2","aiMainland":{"enabled":true}}}})");
    store.set(SettingsKey::appUpdateAnsweredAt, QuorlatSupport::formatISO8601(t0));
    ASSERT_TRUE(checker().pendingNotice());
    EXPECT_EQ(checker().pendingNotice()->version, "2.2");
    store.set(SettingsKey::appUpdateDismissed, "2.2+");
    EXPECT_EQ(checker().pendingNotice(), std::nullopt);
    const auto stored = checker().storedAnswer();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->aiMainland, QuorlatSupport::Json::parse(R"({"enabled":true})"));
    EXPECT_EQ(stored->answeredAt, t0);
}

}  // namespace
