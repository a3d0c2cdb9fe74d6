// The presence file the application leaves in the family folder: its exact
// form, the version read from the application, the log lines of a missing
// or unwritable folder, nothing under the test runner, and real launches of
// the application offscreen with folders of their own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "QuorlatCheck/App/LaunchMode.h"
#include "QuorlatCheck/Shell/FamilyFolderFiles.h"
#include "QuorlatSupport/ISO8601.h"
#include "tests/Support/ApplicationEnvironment.h"
#include "tests/Support/AsNobody.h"
#include "tests/Support/Files.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The presence file's fields, when it has exactly its shape.
struct Presence {
    std::string version;
    std::string writtenAt;
};
// Matches the whole text against one anchored pattern and returns captures 1 and 2 as version and
// writtenAt. Extra spaces, another key order, a fractional second or an edition other than "check"
// all give nullopt. For example,
// {"edition":"check","version":"0.1.0","writtenAt":"2025-03-01T09:30:12Z"} yields version "0.1.0".
std::optional<Presence> readPresence(const std::string& text) {
    // Static, so the pattern is built once and shared by every call.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        R"re(\{"edition":"check","version":"([^"]*)","writtenAt":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"\})re"));
    const QRegularExpressionMatch match = shape.match(QString::fromStdString(text));
    if (!match.hasMatch()) return std::nullopt;
    return Presence{match.captured(1).toStdString(), match.captured(2).toStdString()};
}

// The family category's log lines while alive.
class FamilyLog {
public:
    // Clearing first means each new FamilyLog starts with an empty record. The handler is a
    // captureless lambda because Qt takes a plain function pointer, so the lines and their mutex
    // live in function-local statics rather than in the object.
    FamilyLog() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // A null category counts as empty and is dropped, so only the family category is
            // recorded.
            if (std::string_view(context.category ? context.category : "") != "com.quorlat.check.family") return;
            std::lock_guard lock(mutex());
            // Info messages get "info: ", critical ones "error: ", and every other type "other: ".
            // The tests compare against these prefixes.
            lines().push_back((type == QtInfoMsg       ? "info: "
                               : type == QtCriticalMsg ? "error: "
                                                       : "other: ") +
                              text.toStdString());
        });
    }
    // Puts back whatever handler was installed before, so messages after the test go where they
    // went before.
    ~FamilyLog() { qInstallMessageHandler(previous_); }
    // Returns a copy taken under the lock, so a message arriving meanwhile cannot change what the
    // caller reads.
    static std::vector<std::string> taken() {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> held;
        return held;
    }
    static std::mutex& mutex() {
        static std::mutex held;
        return held;
    }
    QtMessageHandler previous_;
};

TEST(FamilyFolderFiles, ThePresenceFileIsOneCompactSortedObject) {
    // The time carries 700 ms, yet the expected string ends at "12Z": the encoded date keeps whole
    // seconds only.
    const auto at = std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + 9h + 30min + 12s + 700ms;
    // The keys come in sorted order, with no spaces, and the slash in the version stays unescaped.
    EXPECT_EQ(FamilyFolderFiles::encoded({"check", "1.2.0/beta", at}),
              R"({"edition":"check","version":"1.2.0/beta","writtenAt":"2025-03-01T09:30:12Z"})");
}

TEST(FamilyFolderFiles, TheVersionIsTheApplicationsOrZero) {
    auto* app = QCoreApplication::instance();
    // The property is saved here and restored after the loop, so later tests see the application's
    // own value.
    const QVariant before = app->property("QuorlatCheckVersion");
    struct Case {
        QVariant value;
        std::string version;
    };
    for (const Case& c :
         {Case{QString("2.4.1"), "2.4.1"}, Case{QString(""), "0"}, Case{QVariant(), "0"}, Case{QVariant(12), "0"}}) {
        app->setProperty("QuorlatCheckVersion", c.value);
        EXPECT_EQ(FamilyFolderFiles::appVersion(), c.version) << c.value.toString().toStdString();
    }
    app->setProperty("QuorlatCheckVersion", before);
}

TEST(FamilyFolderFiles, WritesReplacesAndLogsWhatWentWrong) {
    TestSupport::TempFolder temp{"presence"};
    const fs::path family = temp / "family";
    // writeAppFileNow takes a callable that yields the folder or nullopt, which is how the
    // no-folder case below is injected.
    const auto folder = [&] { return std::optional<fs::path>(family); };
    FamilyLog log;

    // Written, and replaced by a later launch.
    const auto first = std::chrono::system_clock::now();
    // The folder "family" was never created, so this shows the write makes it, and the returned
    // path is the file written.
    ASSERT_EQ(FamilyFolderFiles::writeAppFileNow(folder, "0.1.0", first), family / "app-check.json");
    std::string text = TestSupport::readFile(family / "app-check.json");
    auto match = readPresence(text);
    ASSERT_TRUE(match) << text;
    EXPECT_EQ(match->writtenAt, QuorlatSupport::formatISO8601(first));
    // Two seconds later, so the second-resolution date must differ if the file was really
    // replaced.
    ASSERT_TRUE(FamilyFolderFiles::writeAppFileNow(folder, "0.1.0", first + 2s));
    text = TestSupport::readFile(family / "app-check.json");
    match = readPresence(text);
    ASSERT_TRUE(match) << text;
    EXPECT_EQ(match->writtenAt, QuorlatSupport::formatISO8601(first + 2s));
    // Successful writes log nothing.
    EXPECT_TRUE(log.taken().empty());

    // No family folder: the info line, nothing written.
    EXPECT_EQ(FamilyFolderFiles::writeAppFileNow([] { return std::nullopt; }, "0.1.0", first), std::nullopt);
    // The record holds everything since the log was made, so this info line is the only entry so
    // far.
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"info: no family folder: app-check.json not written"}));

    // A folder in the file's place: the error line with the system's reason.
    fs::remove(family / "app-check.json");
    // A non-empty folder at the file's path makes the write fail with a system error.
    fs::create_directories(family / "app-check.json" / "inside");
    EXPECT_EQ(FamilyFolderFiles::writeAppFileNow(folder, "0.1.0", first), std::nullopt);
    const auto lines = log.taken();
    // Two lines: the earlier info line, then this error.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("error: app-check.json not written: ")) << lines[1];
}

TEST(FamilyFolderFiles, AReadOnlyFamilyFolderGivesTheErrorLine) {
    TestSupport::TempFolder temp{"presence-readonly"};
    const fs::path family = temp / "family";
    fs::create_directories(family);
    ::chmod(family.c_str(), 0500);
    const auto attempt = [&] {
        FamilyLog log;
        const bool written = FamilyFolderFiles::writeAppFileNow([&] { return std::optional<fs::path>(family); },
                                                                "0.1.0", std::chrono::system_clock::now())
                                 .has_value();
        const auto lines = log.taken();
        return !written && lines.size() == 1 && lines[0].starts_with("error: app-check.json not written: ") &&
               lines[0].find("Permission denied") != std::string::npos && !fs::exists(family / "app-check.json");
    };
    // Root ignores permission bits, so as root the folders are handed to uid and gid 65534 and the
    // attempt runs as that user.
    if (::getuid() == 0) {
        ::chown(temp.path().c_str(), 65534, 65534);
        ::chown(family.c_str(), 65534, 65534);
        const auto result = TestSupport::asNobody(attempt);
        // An empty result means the switch to that user was not possible here.
        if (!result) GTEST_SKIP() << "cannot run as the user nobody here";
        EXPECT_TRUE(*result);
    } else {
        EXPECT_TRUE(attempt());
    }
    ::chmod(family.c_str(), 0700);
}

TEST(FamilyFolderFiles, NothingIsStartedUnderTheTestRunner) {
    TestSupport::TempFolder temp{"presence-runner"};
    // Both variables are saved so they can be restored exactly, including being unset.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray runner = qgetenv("XCTestConfigurationFilePath");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(temp.path().string()));
    qputenv("XCTestConfigurationFilePath", "/dev/null");
    // Setting the runner's variable is what makes isRunningTests true here.
    ASSERT_TRUE(isRunningTests());
    // Nothing is returned to check, so the test waits 300 ms for any background write, then looks
    // for the Quorlat folder under the redirected data home.
    FamilyFolderFiles::writeAppFile();
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(fs::exists(temp / "Quorlat"));
    // qgetenv gives a null array for an unset variable, so unset means put back as unset.
    if (runner.isNull())
        qunsetenv("XCTestConfigurationFilePath");
    else
        qputenv("XCTestConfigurationFilePath", runner);
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
}

// ---- launches of the application

struct Launch {
    // Stays -1 only when the process never started; otherwise launch sets 0 or 1.
    int status = -1;
    std::string errors;
};

// The test launch (the flag's value is its own).
const QStringList launchArguments{"-QuorlatCheckUITests", "YES"};

// Starts the application offscreen with every folder below `home`, waits
// until its window is up and `done` holds for what it wrote on standard
// error (or ten seconds passed), then ends it.
Launch launch(const fs::path& home, const std::function<bool(const std::string& errors)>& done,
              bool underRunner = false) {
    // Nothing it asks goes beyond this machine; in test launch it asks no
    // update endpoint.
    TestSupport::OutsideHostGuard guard;
    QProcessEnvironment environment = TestSupport::applicationEnvironment(home, guard);
    // Runner variables inherited from this process are removed, so the application counts as under
    // the runner only when underRunner asks for it.
    for (const char* name : {"XCTestConfigurationFilePath", "XCTestBundlePath"}) environment.remove(name);
    const QString folder = QString::fromStdString(home.string());
    environment.insert("XDG_DATA_HOME", folder + "/data");
    environment.insert("XDG_CONFIG_HOME", folder + "/config");
    if (underRunner) environment.insert("XCTestConfigurationFilePath", "/dev/null");
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QUORLAT_CHECK_EXECUTABLE, launchArguments);
    Launch result;
    if (!app.waitForStarted()) return result;
    // The socket name includes the user id; it must match the file the application creates below
    // home.
    const fs::path socket = home / ("quorlat-check-" + std::to_string(::getuid()) + ".socket");
    const auto until = std::chrono::steady_clock::now() + 10s;
    // The window is up once the instance listens; then the file may come.
    while (std::chrono::steady_clock::now() < until && app.state() == QProcess::Running &&
           !(fs::exists(socket) && done(result.errors))) {
        // Waits up to 50 ms per pass and returns early if the process ends. The standard error
        // read after it accumulates, so done sees everything written so far.
        app.waitForFinished(50);
        result.errors += app.readAllStandardError().toStdString();
    }
    // 0 needs the process still running with its socket present when the loop stops. A timeout
    // with the window up still gives 0; an exit or a missing socket gives 1.
    result.status = app.state() == QProcess::Running && fs::exists(socket) ? 0 : 1;
    app.terminate();
    // Ten seconds for a clean end after terminate, then kill. The wait after it collects the
    // killed process, and the last read keeps what it wrote while stopping.
    if (!app.waitForFinished(10000)) app.kill();
    app.waitForFinished(5000);
    result.errors += app.readAllStandardError().toStdString();
    return result;
}

TEST(FamilyFolderFiles, LaunchesLeaveThePresenceFileInTheFamilyFolder) {
    TestSupport::TempFolder home{"presence-launch"};
    // The family folder sits at data/Quorlat/family under XDG_DATA_HOME, which launch points at
    // home/data.
    const fs::path family = home / "data" / "Quorlat" / "family";
    const fs::path file = family / "app-check.json";

    Launch first = launch(home.path(), [&](const std::string&) { return fs::exists(file); });
    ASSERT_EQ(first.status, 0) << first.errors;
    std::string text = TestSupport::readFile(file);
    auto match = readPresence(text);
    ASSERT_TRUE(match) << text;
    // The version comes from the application itself, given to the tests as QUORLAT_APP_VERSION.
    EXPECT_EQ(match->version, QUORLAT_APP_VERSION);
    const std::string writtenAt = match->writtenAt;
    // Both folders must exist; only the family folder's mode is checked, and it must be 0700.
    for (const fs::path& made : {home / "data" / "Quorlat", family}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        if (made == family) {
            EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
        }
    }

    // A second launch a second later moves the date forward.
    std::this_thread::sleep_for(1100ms);
    // The file already exists, so done waits for a different writtenAt rather than for the file.
    Launch second = launch(home.path(), [&](const std::string&) {
        const std::string now = TestSupport::readFile(file);
        const auto shown = readPresence(now);
        return shown && shown->writtenAt != writtenAt;
    });
    ASSERT_EQ(second.status, 0) << second.errors;
    text = TestSupport::readFile(file);
    match = readPresence(text);
    ASSERT_TRUE(match) << text;
    // The fixed-width ISO form sorts as text in time order, so a string comparison shows the date
    // moved forward.
    EXPECT_GT(match->writtenAt, writtenAt);
}

TEST(FamilyFolderFiles, LaunchesWithoutAUsableFolderTellTheLogAndStillShowTheWindow) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& home)> prepare;
        const char* line;
    };
    const Case cases[] = {
        {"no family folder",
         [](const fs::path& home) {
             fs::create_directories(home / "data");
             // A plain file where the Quorlat folder belongs leaves no family folder to be had.
             std::ofstream(home / "data" / "Quorlat") << "not a folder";
         },
         "no family folder: app-check.json not written"},
        {"the file cannot be replaced",
         [](const fs::path& home) {
             fs::create_directories(home / "data" / "Quorlat" / "family" / "app-check.json" / "x");
         },
         "app-check.json not written: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder home{"presence-bad"};
        c.prepare(home.path());
        // The window comes up; the line shows on standard error.
        const Launch result =
            launch(home.path(), [&](const std::string& errors) { return errors.find(c.line) != std::string::npos; });
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_NE(result.errors.find(c.line), std::string::npos) << result.errors;
    }
}

TEST(FamilyFolderFiles, ALaunchUnderTheTestRunnerWritesNothing) {
    TestSupport::TempFolder home{"presence-runner-launch"};
    // Long enough for the file to have come, had it been written.
    const auto started = std::chrono::steady_clock::now();
    const Launch result = launch(
        home.path(), [&](const std::string&) { return std::chrono::steady_clock::now() - started > 2s; }, true);
    EXPECT_EQ(result.status, 0) << result.errors;
    // Even with the window up for two seconds, no presence file appears.
    EXPECT_FALSE(fs::exists(home / "data" / "Quorlat" / "family" / "app-check.json"));
}

}  // namespace
}  // namespace QuorlatCheck
