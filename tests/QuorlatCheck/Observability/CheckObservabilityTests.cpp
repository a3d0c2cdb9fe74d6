#include "QuorlatCheck/Observability/CheckObservability.h"

#include <gtest/gtest.h>

#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "tests/QuorlatCheck/Observability/ObservabilityFakes.h"
#include "tests/Support/TempFolder.h"

using namespace QuorlatCheck;
using TestSupport::FakeAnalyticsClient;
using TestSupport::FakeCrashReporter;
using Verdict = AnalyticsAppIDGuard::Verdict;

namespace {

const AnalyticsAppIDGuard::Digests digests{
    AnalyticsAppIDGuard::sha256Hex("C0FFEE-1234"),
    {AnalyticsAppIDGuard::sha256Hex("OTHER-APP-1"), AnalyticsAppIDGuard::sha256Hex("OTHER-APP-2"),
     AnalyticsAppIDGuard::sha256Hex("OTHER-APP-3")}};

// One process's reporting over fakes and a settings file of its own.
struct Reporting {
    explicit Reporting(std::string appID, std::string dsn = "https://key@reports.example/42")
        : settings(folder.path() / "settings.json") {
        registerDefaultSettings(settings);
        CheckObservability::Environment environment;
        environment.settings = &settings;
        environment.info = {{CheckObservability::analyticsAppIDKey, std::move(appID)},
                            {CheckObservability::dsnKey, std::move(dsn)}};
        environment.digests = digests;
        environment.makeAnalyticsClient = [this] { return client; };
        environment.makeCrashReporter = [this] { return reporter; };
        environment.logError = [this](const std::string& entry) { errors.push_back(entry); };
        observability = std::make_unique<CheckObservability>(std::move(environment));
    }

    // The start-up sequence: the analytics client, consent, the launch signal.
    void launch() {
        observability->startAnalytics();
        observability->applyConsent();
        observability->sendSignal("App.launched", {});
    }

    TestSupport::TempFolder folder;
    SettingsStore settings;
    std::shared_ptr<FakeAnalyticsClient> client = std::make_shared<FakeAnalyticsClient>();
    std::shared_ptr<FakeCrashReporter> reporter = std::make_shared<FakeCrashReporter>();
    std::vector<std::string> errors;
    std::unique_ptr<CheckObservability> observability;
};

}  // namespace

TEST(AnalyticsAppIDGuard, JudgesTheIdentifierByItsNormalisedDigest) {
    struct Case {
        std::optional<std::string> identifier;
        Verdict expected;
    };
    const Case cases[] = {
        {std::nullopt, Verdict::missing},
        {"", Verdict::missing},
        {" \n\t", Verdict::missing},
        {"$(ANALYTICS_APP_ID)", Verdict::missing},
        {" $( ANALYTICS)", Verdict::missing},
        {"C0FFEE-1234", Verdict::expected},
        {"c0ffee-1234", Verdict::expected},
        {" c0ff ee-\n12 34\u00a0", Verdict::expected},
        {"other-app-2", Verdict::otherProduct},
        {"C0FFEE-12345", Verdict::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.value_or("(absent)"));
        EXPECT_EQ(AnalyticsAppIDGuard::verdict(c.identifier, digests), c.expected);
    }
    EXPECT_EQ(AnalyticsAppIDGuard::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(AnalyticsAppIDGuard::removingWhitespace(" a\tb\nc\u2003d "), "abcd");
    // A build without digests knows no identifier.
    EXPECT_EQ(AnalyticsAppIDGuard::verdict("C0FFEE-1234", {}), Verdict::unknown);
}

TEST(CheckObservability, BuildValuesAreTrimmedAndPlaceholdersCountAsAbsent) {
    Reporting reporting("  C0FFEE-1234\n", "$(CRASH_DSN)");
    EXPECT_EQ(reporting.observability->infoValue(CheckObservability::analyticsAppIDKey), "C0FFEE-1234");
    EXPECT_EQ(reporting.observability->infoValue(CheckObservability::dsnKey), std::nullopt);
    EXPECT_EQ(reporting.observability->infoValue("NoSuchKey"), std::nullopt);
    EXPECT_EQ(Reporting(" \n").observability->infoValue(CheckObservability::analyticsAppIDKey), std::nullopt);
}

// The consent matrix: welcome not yet seen, welcome seen with sharing on,
// sharing off, sharing on again.
TEST(CheckObservability, SignalsAndCrashReportsFollowConsent) {
    Reporting reporting("C0FFEE-1234");
    CheckObservability& o = *reporting.observability;

    reporting.launch();  // first launch: the welcome screen is still to come
    EXPECT_EQ(reporting.client->initializations, 1);
    ASSERT_TRUE(reporting.client->configuration);
    EXPECT_EQ(reporting.client->configuration->defaultSignalPrefix, "Check.");
    EXPECT_TRUE(reporting.client->configuration->analyticsDisabled);
    EXPECT_FALSE(o.isReady());
    EXPECT_EQ(reporting.reporter->starts, 0);
    EXPECT_TRUE(reporting.client->signals_().empty());

    reporting.settings.set(SettingsKey::welcomeSeen, true);  // left the welcome screen, sharing not ticked
    o.applyConsent();
    EXPECT_FALSE(o.isReady());
    EXPECT_EQ(reporting.reporter->starts, 0);

    reporting.settings.set(SettingsKey::shareUsage, true);  // sharing ticked
    o.applyConsent();
    EXPECT_TRUE(o.isReady());
    EXPECT_FALSE(reporting.client->configuration->analyticsDisabled);
    EXPECT_EQ(reporting.reporter->starts, 1);
    EXPECT_TRUE(o.isCrashReporting());
    EXPECT_EQ(reporting.reporter->lastOptions.dsn, "https://key@reports.example/42");
    EXPECT_FALSE(reporting.reporter->lastOptions.sendDefaultPII);
    o.sendSignal("Manuscript.opened", {{"format", "latex"}, {"sample", "yes"}});
    o.applyConsent();  // a started reporter is not started again
    EXPECT_EQ(reporting.reporter->starts, 1);
    // The launch signal of this launch is not sent after the fact.
    EXPECT_EQ(
        reporting.client->signals_(),
        (std::vector<FakeAnalyticsClient::Signal>{{"Manuscript.opened", {{"format", "latex"}, {"sample", "yes"}}}}));

    reporting.settings.set(SettingsKey::shareUsage, false);
    o.applyConsent();
    EXPECT_FALSE(o.isReady());
    EXPECT_EQ(reporting.reporter->closes, 1);
    EXPECT_FALSE(reporting.reporter->running);
    EXPECT_TRUE(reporting.client->configuration->analyticsDisabled);
    o.sendSignal("Run.finished", {{"mode", "rules"}});
    EXPECT_EQ(reporting.client->signals_().size(), 1u);

    reporting.settings.set(SettingsKey::shareUsage, true);
    o.applyConsent();
    EXPECT_EQ(reporting.reporter->starts, 2);
    EXPECT_TRUE(reporting.reporter->running);
    o.sendSignal("Run.finished", {{"mode", "rules"}});
    EXPECT_EQ(reporting.client->signals_().size(), 2u);
    EXPECT_EQ(reporting.client->initializations, 1);
    EXPECT_TRUE(reporting.errors.empty());
}

TEST(CheckObservability, AnIdentifierOfAnotherProductNeverSendsASignal) {
    struct Case {
        const char* identifier;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"other-app-1",
         {"The analytics client was not started: the application identifier is not this "
          "application's (otherProduct)"}},
        {"NOT-OURS",
         {"The analytics client was not started: the application identifier is not this "
          "application's (unknown)"}},
        {"", {}},  // no identifier: nothing to say
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        Reporting reporting(c.identifier);
        reporting.settings.set(SettingsKey::welcomeSeen, true);
        reporting.settings.set(SettingsKey::shareUsage, true);
        reporting.launch();
        reporting.observability->sendSignal("Manuscript.opened", {});
        EXPECT_EQ(reporting.client->initializations, 0);
        EXPECT_FALSE(reporting.observability->isReady());
        EXPECT_TRUE(reporting.client->signals_().empty());
        EXPECT_EQ(reporting.errors, c.errors);
        // Crash reports do not depend on the analytics identifier.
        EXPECT_EQ(reporting.reporter->starts, 1);
    }
}

TEST(CheckObservability, WithoutADataSourceNameTheCrashReporterNeverStarts) {
    Reporting reporting("C0FFEE-1234", "  ");
    reporting.settings.set(SettingsKey::welcomeSeen, true);
    reporting.settings.set(SettingsKey::shareUsage, true);
    reporting.launch();
    EXPECT_TRUE(reporting.observability->isReady());
    EXPECT_EQ(reporting.reporter->starts, 0);
    EXPECT_FALSE(reporting.observability->isCrashReporting());
    EXPECT_EQ(reporting.client->signals_(), (std::vector<FakeAnalyticsClient::Signal>{{"App.launched", {}}}));
}

TEST(CheckObservability, ScrubbingMasksTheUsersPathsAndKeys) {
    const std::string pattern = CheckObservability::pathPattern("/data/alice");
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"cannot open /home/alice/paper/main.tex (denied)", "cannot open <path> (denied)"},
        {"a colon does not end a path: /home/alice/x.tex:12", "a colon does not end a path: <path>"},
        {"read \"file:///home/alice/My Paper.tex\" failed", "read \"<path> Paper.tex\" failed"},
        {"at '/tmp/quorlat-x/trail.json'.", "at '<path>'."},
        {"<file:///media/usb/a.pdf>", "<<path>>"},
        {"/root/x /run/user/1000/s /var/tmp/y /mnt/d /srv/z", "<path> <path> <path> <path> <path>"},
        {"/Users/alice/x and /private/var/y", "<path> and <path>"},
        {"home folder /data/alice/notes.tex and /data/alice", "home folder <path> and <path>"},
        {"another user's /data/alicex/notes.tex", "another user's /data/alicex/notes.tex"},
        {"library /usr/lib/x86_64-linux-gnu/libQt6Core.so.6 and /opt/tool/bin",
         "library /usr/lib/x86_64-linux-gnu/libQt6Core.so.6 and /opt/tool/bin"},
        {"/homework/x is not a home", "/homework/x is not a home"},
        {"key sk-ant-api03-abcdEFGH1234 in /home/bob/.config", "key sk-ant-[キーを伏せた] in <path>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckObservability::scrub(c.text, pattern), c.expected);
    }
    // A pattern that does not compile still masks keys.
    EXPECT_EQ(CheckObservability::scrub("sk-ant-abcdefgh at /home/a/b", "(unclosed"),
              "sk-ant-[キーを伏せた] at /home/a/b");
    // The standard pattern takes the home folder from the environment.
    EXPECT_EQ(CheckObservability::scrub("/home/x/y"), "<path>");
}

TEST(CheckObservability, EventsLoseWhatNamesTheUserAndKeepTheRestScrubbed) {
    CrashEvent event;
    event.message = "failed to read /home/alice/main.tex";
    event.exceptions = {{"std::runtime_error", "no such file: /home/alice/refs.bib"}, {"SIGSEGV", std::nullopt}};
    event.breadcrumbs = {{{}, "qt", "warning", "QFile: /home/alice/x", {{"path", "/home/alice/x"}}},
                         {{}, "qt", "info", std::nullopt, {{"a", "b"}}}};
    event.user = std::map<std::string, std::string>{{"id", "alice"}};
    event.request = std::map<std::string, std::string>{{"url", "https://x"}};
    event.serverName = "alices-laptop";
    event.extra = {{"cwd", "/home/alice"}};

    const CrashEvent scrubbed = CheckObservability::scrubEvent(event);
    EXPECT_EQ(scrubbed.message, "failed to read <path>");
    EXPECT_EQ(scrubbed.exceptions, (std::vector<CrashEvent::Exception>{{"std::runtime_error", "no such file: <path>"},
                                                                       {"SIGSEGV", std::nullopt}}));
    ASSERT_EQ(scrubbed.breadcrumbs.size(), 2u);
    EXPECT_EQ(scrubbed.breadcrumbs[0].message, "QFile: <path>");
    EXPECT_TRUE(scrubbed.breadcrumbs[0].data.empty());
    EXPECT_EQ(scrubbed.breadcrumbs[1].message, std::nullopt);
    EXPECT_EQ(scrubbed.breadcrumbs[1].category, "qt");
    EXPECT_FALSE(scrubbed.user || scrubbed.request || scrubbed.serverName);
    EXPECT_TRUE(scrubbed.extra.empty());

    CrashEvent bare;
    bare.serverName = "host";
    bare.extra = {{"k", "v"}};
    CrashEvent expected;
    expected.level = bare.level;
    EXPECT_EQ(CheckObservability::scrubEvent(bare), expected);

    const CrashReporterOptions options = CheckObservability::configureCrashReporter("https://k@h/1");
    EXPECT_EQ(options.beforeSend(event), scrubbed);
    EXPECT_EQ(options.beforeBreadcrumb(event.breadcrumbs[0]).message, "QFile: <path>");
}
