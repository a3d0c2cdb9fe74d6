// The whole update in a running application: a test build carrying a test
// key, installed in a folder of its own, started offscreen with the feed
// override on a loopback feed and the automatic start. It checks,
// downloads (with rising progress), extracts, installs the signed archive
// in its folder and relaunches the new program without the update flags,
// after the shutdown every quit runs (a decision still being written reaches
// its trail first). And the application as a default build makes it asks
// no maker's site anything.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "QuorlatCheck/Updates/Check/AppUpdateChannel.h"
#include "QuorlatSupport/Json.h"
#include "tests/QuorlatCheckBridge/Updater/UpdateFixture.h"
#include "tests/Support/ApplicationEnvironment.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/ZipFixture.h"

namespace fs = std::filesystem;

namespace {

ZipFixture::File entry(std::string name, std::string content, std::uint32_t mode) {
    ZipFixture::File file = ZipFixture::deflated(std::move(name), content);
    file.unixMode = mode;
    return file;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The test build of the application installed in a folder of its own, and a
// loopback server offering it a signed update whose program is `program`.
struct InstalledApplication {
    TestSupport::TempFolder folder;
    fs::path app = folder.path() / "QuorlatCheck";
    fs::path home = folder.path() / "home";
    std::string payload;
    UpdaterFixture::UpdateServer server;

    explicit InstalledApplication(const std::string& program) {
        fs::create_directories(app / "plugins");
        fs::create_directories(home);
        fs::copy_file(QUORLAT_UPDATE_TEST_APP, app / "QuorlatCheck");
        fs::copy_file(QUORLAT_UPDATE_TEST_PLUGIN, app / "plugins" / "QuorlatCheckBridge.so");
        // The new release: `program`, and a plug-in.
        payload.assign(3'000'000, '\0');
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 7919) >> 5);
        const std::string archive = ZipFixture::archive(
            {entry("QuorlatCheck", program, 0100755), ZipFixture::stored("plugins/QuorlatCheckBridge.so", payload)});
        const UpdaterFixture::KeyPair key(QUORLAT_UPDATE_TEST_KEY);
        const auto item = UpdaterFixture::signedItem(key, "99.0", archive, server.url("/update.zip"));
        server.serve(
            QuorlatSupport::dumpJson(QuorlatSupport::Json{{"items", QuorlatSupport::Json::array({item.toJSON()})}}),
            archive);
    }

    // Starts the application offscreen with the feed override and the
    // automatic start, and waits (at most a minute) until it and the
    // program it relaunched have ended; what they wrote.
    std::string updateAndRelaunch(const std::map<QString, QString>& extraEnvironment = {}) {
        QProcess process;
        // Only the loopback feed is asked; nothing beyond this machine.
        TestSupport::OutsideHostGuard guard;
        QProcessEnvironment environment = TestSupport::applicationEnvironment(home, guard);
        environment.insert("QT_LOGGING_RULES", "quorlat.update.progress.debug=true");
        for (const auto& [name, value] : extraEnvironment) environment.insert(name, value);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromStdString((app / "QuorlatCheck").string()),
                      {"-QuorlatCheckUpdateFeedOverride", QString::fromStdString(server.url("/feed.json")),
                       "-QuorlatCheckUpdateAutoStart", "true"});
        EXPECT_TRUE(process.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning && timer.elapsed() < 60'000) process.waitForFinished(200);
        const std::string output = process.readAll().toStdString();
        EXPECT_EQ(process.state(), QProcess::NotRunning) << output;
        return output;
    }
};

TEST(UpdateEndToEnd, TheApplicationInstallsASignedUpdateAndRelaunches) {
    InstalledApplication installed("#!/bin/sh\necho \"relaunched:$*\" > \"$(dirname \"$0\")/relaunched\"\n");
    const fs::path& app = installed.app;
    const std::string& payload = installed.payload;
    const TestSupport::TempFolder& folder = installed.folder;
    const std::string output = installed.updateAndRelaunch();
    auto& server = installed.server;

    // The new program ran in the old one's place, without the update flags.
    EXPECT_EQ(readAll(app / "relaunched"), "relaunched:\n") << output;
    EXPECT_EQ(readAll(app / "plugins" / "QuorlatCheckBridge.so"), payload);
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(folder.path())) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"QuorlatCheck", "home"}));

    // checking, downloading with rising progress, extracting, installing.
    std::vector<std::string> phases;
    std::vector<double> fractions;
    static const QRegularExpression line(R"(event=(\d) phase=([a-zA-Z]+)(?:\(([^)]*)\))?)");
    auto match = line.globalMatch(QString::fromStdString(output));
    while (match.hasNext()) {
        const auto found = match.next();
        const std::string phase = found.captured(2).toStdString();
        if (phases.empty() || phases.back() != phase) phases.push_back(phase);
        bool isNumber = false;
        const double fraction = found.captured(3).toDouble(&isNumber);
        if (phase == "downloading" && isNumber) fractions.push_back(fraction);
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"checking", "downloading", "extracting", "installing"})) << output;
    ASSERT_GE(fractions.size(), 2u) << output;
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_NE(output.find("[check-update] auto start update (feed override: " + server.url("/feed.json") + ")"),
              std::string::npos)
        << output;
}

TEST(UpdateEndToEnd, ADecisionMadeJustBeforeTheRelaunchIsInTheTrailAfterIt) {
    // The relaunched program keeps the trail as it finds it.
    InstalledApplication installed(
        "#!/bin/sh\ncp \"$QUORLAT_TEST_DECISION_TRAIL\" \"$(dirname \"$0\")/trail-at-relaunch.json\"\n");
    const fs::path trail = installed.folder.path() / "paper.tex.quorlat-check.json";
    fs::copy_file(fs::path(QUORLAT_SOURCE_DIR) / "tests/fixtures/trail/full.quorlat-check.json", trail);
    const std::string output =
        installed.updateAndRelaunch({{"QUORLAT_TEST_DECISION_TRAIL", QString::fromStdString(trail.string())},
                                     {"QUORLAT_TEST_DECISION_CLAIM", "sha256:eeee"}});
    const fs::path kept = installed.app / "trail-at-relaunch.json";
    ASSERT_TRUE(fs::exists(kept)) << output;
    const auto atRelaunch = QuorlatSupport::parseJson(readAll(kept));
    std::optional<QuorlatSupport::Json> decision;
    for (const auto& check : atRelaunch.at("checks"))
        if (check.at("claim_hash") == "sha256:eeee") decision = check.at("user_decision");
    ASSERT_TRUE(decision) << readAll(kept);
    EXPECT_EQ(decision->at("status"), "accepted") << output;
    EXPECT_EQ(decision->at("note"), "made just before the relaunch");
}

TEST(DefaultBuild, ABuildThatNamesNoMakersSiteAsksItNothing) {
    if (!QuorlatCheck::AppUpdatePlaces::makerHost().empty()) GTEST_SKIP() << "this build names a maker's site";
    TestSupport::TempFolder home;
    // Every request the application would make goes to this guard, those
    // to this machine too.
    TestSupport::OutsideHostGuard proxy;
    QProcess process;
    QProcessEnvironment environment = TestSupport::applicationEnvironment(home.path(), proxy);
    for (const char* name : {"NO_PROXY", "no_proxy"}) environment.remove(name);
    // Ends once the first window has shown: the moment the update check of
    // a build with a maker's site goes out.
    environment.insert("QUORLAT_CHECK_TIME_TO_WINDOW", "1");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QUORLAT_CHECK_EXECUTABLE, {});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(process.waitForFinished(60'000));
    const std::string output = process.readAll().toStdString();
    EXPECT_NE(output.find("first window after"), std::string::npos) << output;
    EXPECT_EQ(proxy.connections(), 0) << output;
    // Not even the time of a check is kept.
    const fs::path settings = home.path() / ".config" / "QuorlatCheck" / "settings.json";
    const std::string kept = fs::exists(settings) ? readAll(settings) : std::string();
    EXPECT_EQ(kept.find("check.appUpdate"), std::string::npos) << kept;
}

}  // namespace
