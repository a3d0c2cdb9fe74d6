// The guard that keeps started processes on this machine catches what they
// ask of an outside host, through libcurl (the application's transfers) and
// through Qt's network access alike, and lets loopback servers through: a
// child run of this test asks both ways; the application itself, checking
// a reference online, is caught at its first lookup.

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "tests/Support/ApplicationEnvironment.h"
#include "tests/Support/Files.h"
#include "tests/Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Run by the test below in a process of its own, with the guard's
// variables: one request through libcurl, one through Qt.
TEST(OutsideHostGuardChild, DISABLED_AsksAnOutsideHostBothWays) {
    if (qgetenv("QUORLAT_GUARD_CHILD").isEmpty()) GTEST_SKIP() << "run by the test below";
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    curl_easy_setopt(easy, CURLOPT_URL, "https://curl.example.org/feed.json");
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    std::printf("curl: %s\n", curl_easy_strerror(code));

    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl("http://qt.example.org/feed.json")));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("qt: %d\n", static_cast<int>(reply->error()));
    reply->deleteLater();
}

TEST(OutsideHostGuard, CatchesLibcurlAndQtNetworkAlike) {
    TestSupport::OutsideHostGuard guard;
    QProcess child;
    QProcessEnvironment environment = TestSupport::guarded(QProcessEnvironment::systemEnvironment(), guard);
    environment.insert("QUORLAT_GUARD_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=OutsideHostGuardChild.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAllStandardOutput().toStdString();
    const auto attempts = guard.takeAttempts();
    EXPECT_TRUE(contains(attempts, "CONNECT curl.example.org:443")) << output;
    EXPECT_TRUE(contains(attempts, "http://qt.example.org/feed.json")) << output;
    EXPECT_EQ(attempts.size(), 2u) << output;
}

// The application with online lookups on checks a reference with a DOI:
// its first lookup of a bibliographic service comes to the guard, and a
// test that did not expect it fails.
TEST(OutsideHostGuard, CatchesTheApplicationLookingUpAReference) {
    TestSupport::TempFolder home{"quorlat-guard"};
    TestSupport::writeFile(home / "Paper" / "main.tex",
                           "\\documentclass{article}\\begin{document}Graphene conducts \\cite{doe}."
                           "\\bibliography{refs}\\end{document}\n");
    TestSupport::writeFile(home / "Paper" / "refs.bib",
                           "@article{doe, title={Graphene layers}, author={Doe, Jane}, year={2020}, "
                           "doi={10.1234/guard.1}}\n");
    TestSupport::writeFile(home / ".config" / "QuorlatCheck" / "settings.json",
                           "{\"check.lookUpOnline\": true, \"check.welcomeSeen\": true}\n");
    TestSupport::OutsideHostGuard guard;
    QProcess app;
    app.setProcessEnvironment(TestSupport::applicationEnvironment(home.path(), guard));
    app.start(QUORLAT_CHECK_EXECUTABLE,
              {"-QuorlatCheckUITests", "YES", QString::fromStdString((home / "Paper" / "main.tex").string())});
    ASSERT_TRUE(app.waitForStarted());
    const bool caught = guard.waitForAttempt(std::chrono::seconds(60));
    app.kill();
    app.waitForFinished();
    ASSERT_TRUE(caught) << "the application asked no service";
    const auto attempts = guard.takeAttempts();
    EXPECT_TRUE(contains(attempts, "CONNECT api.crossref.org:443") ||
                contains(attempts, "CONNECT api.openalex.org:443") || contains(attempts, "CONNECT doi.org:443"))
        << attempts.front();
}

}  // namespace
