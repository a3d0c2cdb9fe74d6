#include "QuorlatCheck/Observability/CrashReportClient.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "QuorlatCheck/Observability/CheckObservability.h"
#include "QuorlatSupport/Json.h"
#include "tests/QuorlatCheck/Observability/ObservabilityFakes.h"
#include "tests/Support/TempFolder.h"

using namespace QuorlatCheck;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> records(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".crash") found.push_back(it->path());
    return found;
}

// The event JSON of an envelope (its third line).
QuorlatSupport::Json envelopeEvent(const std::string& body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(body.substr(start, end - start));
    EXPECT_EQ(lines.size(), 3u) << body;
    return lines.size() == 3 ? QuorlatSupport::parseJson(lines[2]) : QuorlatSupport::Json();
}

CrashReportClient::Environment environment(const fs::path& pending, std::shared_ptr<ReportTransport> transport,
                                           bool signals = false) {
    CrashReportClient::Environment e;
    e.pendingFolder = pending;
    e.transport = std::move(transport);
    e.release = "quorlat-check@test";
    e.handleFatalSignals = signals;
    return e;
}

// The folder a death test's child writes its record into. The child runs
// the test again from its start in a new process (the death-test style that
// is safe beside threads, ThreadSanitizer's too), so the parent makes the
// folder and names it in the environment, where the child finds it.
class DeathTestFolder {
public:
    DeathTestFolder() {
        if (const char* inherited = std::getenv(variable)) {
            path_ = inherited;
            return;
        }
        made_.emplace("quorlat-crash");
        path_ = made_->path();
        ::setenv(variable, path_.c_str(), 1);
    }
    ~DeathTestFolder() {
        if (made_) ::unsetenv(variable);
    }
    DeathTestFolder(const DeathTestFolder&) = delete;
    DeathTestFolder& operator=(const DeathTestFolder&) = delete;

    fs::path operator/(const fs::path& name) const { return path_ / name; }

private:
    static constexpr const char* variable = "QUORLAT_DEATH_TEST_FOLDER";
    std::optional<TestSupport::TempFolder> made_;
    fs::path path_;
};

}  // namespace

TEST(CrashReportClient, TheDataSourceNameNamesTheStore) {
    struct Case {
        const char* dsn;
        std::optional<std::string> url;
        std::string key;
    };
    const Case cases[] = {
        {"https://abc123@o1.ingest.example/42", "https://o1.ingest.example/api/42/envelope/", "abc123"},
        {"https://abc:secret@host:9000/path/to/7/", "https://host:9000/path/to/api/7/envelope/", "abc"},
        {"http://k@127.0.0.1:8080/1", "http://127.0.0.1:8080/api/1/envelope/", "k"},
        {"https://host/42", std::nullopt, ""},
        {"https://k@host", std::nullopt, ""},
        {"not a dsn", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        const auto store = CrashReportClient::Store::fromDSN(c.dsn);
        EXPECT_EQ(store ? std::optional(store->envelopeURL) : std::nullopt, c.url);
        if (store) {
            EXPECT_EQ(store->publicKey, c.key);
        }
    }
}

TEST(CrashReportClient, ACapturedReportIsScrubbedBeforeItIsSent) {
    TestSupport::TempFolder folder;
    auto transport = std::make_shared<TestSupport::FakeTransport>();
    CrashReportClient client(environment(folder / "pending", transport));
    CrashEvent ignored;
    ignored.message = "before the start";
    client.capture(ignored);  // not started: dropped

    client.start(CheckObservability::configureCrashReporter("https://key1@reports.example/42"));
    client.addBreadcrumb({{}, "qt.files", "warning", "cannot open /home/alice/paper.tex", {{"path", "/home/alice"}}});
    CrashEvent event;
    event.message = "trail at /home/alice/paper.tex.trail.json unreadable";
    event.exceptions = {{"std::runtime_error", "sk-ant-abcdefghij"}};
    client.capture(event);
    client.waitUntilSent();

    const auto sent = transport->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, "https://reports.example/api/42/envelope/");
    EXPECT_NE(std::find(sent[0].headers.begin(), sent[0].headers.end(),
                        "X-Sentry-Auth: Sentry sentry_version=7, sentry_key=key1, sentry_client=quorlat-check@test"),
              sent[0].headers.end());
    const QuorlatSupport::Json json = envelopeEvent(sent[0].body);
    EXPECT_EQ(json["message"]["formatted"], "trail at <path> unreadable");
    EXPECT_EQ(json["exception"]["values"][0]["value"], "sk-ant-[キーを伏せた]");
    EXPECT_EQ(json["breadcrumbs"]["values"][0]["message"], "cannot open <path>");
    EXPECT_FALSE(json["breadcrumbs"]["values"][0].contains("data"));
    EXPECT_EQ(json["release"], "quorlat-check@test");
    EXPECT_FALSE(json.contains("user") || json.contains("server_name") || json.contains("extra"));
    EXPECT_EQ(sent[0].body.find("alice"), std::string::npos);

    client.close();
    client.capture(event);  // closed: dropped
    client.waitUntilSent();
    EXPECT_EQ(transport->sent().size(), 1u);
}

TEST(CrashReportClient, RecordsOfEarlierRunsAreSentAtTheNextStart) {
    TestSupport::TempFolder folder;
    const fs::path pending = folder / "pending";
    fs::create_directories(pending);
    std::ofstream(pending / "crash-1-100.crash") << "signal 11\ncrumb 100\tqt\twarning\tlost /home/alice/x.tex\n";
    std::ofstream(pending / "crash-2-200.crash") << "exception std::logic_error\tbad /tmp/y\n";
    std::ofstream(pending / "crash-3-300.crash") << "garbage\n";

    auto transport = std::make_shared<TestSupport::FakeTransport>();
    transport->status = -1;  // no network: the records wait
    {
        CrashReportClient client(environment(pending, transport));
        client.start(CheckObservability::configureCrashReporter("https://k@h/1"));
        client.waitUntilSent();
        EXPECT_EQ(transport->sent().size(), 2u);
        EXPECT_EQ(records(pending).size(), 2u);  // the unreadable record is gone
    }
    transport->status = 200;
    CrashReportClient client(environment(pending, transport));
    client.start(CheckObservability::configureCrashReporter("https://k@h/1"));
    client.waitUntilSent();
    const auto sent = transport->sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(records(pending).empty());
    std::set<std::string> types;
    for (std::size_t i = 2; i < 4; ++i) {
        const QuorlatSupport::Json json = envelopeEvent(sent[i].body);
        EXPECT_EQ(json["level"], "fatal");
        types.insert(json["exception"]["values"][0]["type"].get<std::string>());
        EXPECT_EQ(sent[i].body.find("alice"), std::string::npos);
        EXPECT_EQ(sent[i].body.find("/tmp/y"), std::string::npos);
    }
    EXPECT_EQ(types, (std::set<std::string>{"SIGSEGV", "std::logic_error"}));
}

TEST(CrashReportClient, RecordsAreReadBack) {
    const auto event = CrashReportClient::readRecord("signal 6\ncrumb 1700000000\tqt\terror\tx\tand tab\nnoise\n");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->exceptions, (std::vector<CrashEvent::Exception>{{"SIGABRT", std::string(::strsignal(6))}}));
    ASSERT_EQ(event->breadcrumbs.size(), 1u);
    EXPECT_EQ(event->breadcrumbs[0].message, "x\tand tab");
    EXPECT_EQ(event->breadcrumbs[0].level, "error");
    EXPECT_EQ(CrashReportClient::readRecord(""), std::nullopt);
    EXPECT_EQ(CrashReportClient::readRecord("signal x\n"), std::nullopt);
}

// A crash of the process leaves a record with the breadcrumbs so far; the
// next start sends it.
TEST(CrashReportClientDeathTest, AFatalSignalLeavesARecord) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer takes segmentation faults itself";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeathTestFolder folder;
    const fs::path pending = folder / "pending";
    EXPECT_EXIT(
        {
            auto transport = std::make_shared<TestSupport::FakeTransport>();
            CrashReportClient client(environment(pending, transport, true));
            client.start(CheckObservability::configureCrashReporter("https://k@h/1"));
            client.addBreadcrumb({{}, "app", "info", "opened /home/alice/thesis.tex", {}});
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "");
    ASSERT_EQ(records(pending).size(), 1u);

    auto transport = std::make_shared<TestSupport::FakeTransport>();
    CrashReportClient client(environment(pending, transport));
    client.start(CheckObservability::configureCrashReporter("https://k@h/1"));
    client.waitUntilSent();
    ASSERT_EQ(transport->sent().size(), 1u);
    const QuorlatSupport::Json json = envelopeEvent(transport->sent()[0].body);
    EXPECT_EQ(json["exception"]["values"][0]["type"], "SIGSEGV");
    EXPECT_EQ(json["breadcrumbs"]["values"][0]["message"], "opened <path>");
    EXPECT_TRUE(records(pending).empty());
}

TEST(CrashReportClientDeathTest, AnUncaughtExceptionLeavesARecordWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeathTestFolder folder;
    const fs::path pending = folder / "pending";
    EXPECT_EXIT(
        {
            CrashReportClient client(environment(pending, std::make_shared<TestSupport::FakeTransport>(), true));
            client.start(CheckObservability::configureCrashReporter("https://k@h/1"));
            std::thread([] { throw std::runtime_error("cannot write /home/alice/x"); }).join();
        },
        testing::KilledBySignal(SIGABRT), "");
    const auto found = records(pending);
    ASSERT_EQ(found.size(), 1u);  // the abort that follows adds no second record
    std::ifstream in(found[0]);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "exception std::runtime_error\tcannot write /home/alice/x");
}
