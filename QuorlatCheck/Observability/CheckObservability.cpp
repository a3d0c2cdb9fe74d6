/*
 * Gates crash reporting and usage analytics on the user's consent, and scrubs what the crash
 * reporter sends. startAnalytics() makes the client only when the build's identifier passes
 * AnalyticsAppIDGuard. applyConsent() later flips the client's disabled flag and the ready_ flag
 * that sendSignal() checks, and starts or closes the crash reporter. The reporter comes from the
 * environment's factory on its first start and is reused after a close. Its options route events
 * and breadcrumbs through scrubEvent() and scrubBreadcrumb(), which drop user, request, host and
 * extra data and mask paths and keys. lock_ is released before the reporter or the client is
 * called.
 */
#include "QuorlatCheck/Observability/CheckObservability.h"

#include <cstdio>
#include <cstdlib>

#include "CheckCore/Judges/OwnKeySecret.h"
#include "QuorlatCheck/Language/LanguageIdentification.h"
#include "QuorlatCheck/Observability/AnalyticsSignalClient.h"
#include "QuorlatCheck/Observability/CrashReportClient.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "QuorlatCheck/Support/AppVersion.h"
#include "QuorlatSupport/Regex.h"
#include "QuorlatSupport/Unicode.h"

#ifndef QUORLAT_CRASH_REPORTER_DSN
#define QUORLAT_CRASH_REPORTER_DSN ""
#endif
#ifndef QUORLAT_ANALYTICS_APP_ID
#define QUORLAT_ANALYTICS_APP_ID ""
#endif
#ifndef QUORLAT_ANALYTICS_URL
#define QUORLAT_ANALYTICS_URL ""
#endif

namespace QuorlatCheck {

// The factories are lambdas, so no client, reporter or transport is built until startAnalytics()
// or startCrashReporting() asks for one.
CheckObservability::Environment CheckObservability::standardEnvironment() {
    Environment environment;
    environment.info = {{dsnKey, QUORLAT_CRASH_REPORTER_DSN}, {analyticsAppIDKey, QUORLAT_ANALYTICS_APP_ID}};
    environment.makeAnalyticsClient = [] {
        return std::make_shared<AnalyticsSignalClient>(QUORLAT_ANALYTICS_URL, curlReportTransport());
    };
    environment.makeCrashReporter = [] {
        CrashReportClient::Environment client;
        client.pendingFolder = appSupportFolder("crash-reports");
        client.transport = curlReportTransport();
        client.release = "quorlat-check@" + appVersion();
        return std::make_shared<CrashReportClient>(std::move(client));
    };
    return environment;
}

CheckObservability::CheckObservability(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.logError)
        environment_.logError = [](const std::string& message) {
            std::fprintf(stderr, "quorlat-check: observability: %s\n", message.c_str());
        };
}

CheckObservability& CheckObservability::shared() {
    // Never deleted, so the reference stays valid even during static destruction.
    static CheckObservability* instance = new CheckObservability(standardEnvironment());
    return *instance;
}

void CheckObservability::setErrorLog(std::function<void(const std::string&)> logError) {
    std::lock_guard hold(lock_);
    // An empty function is ignored and the current log stays in place.
    if (logError) environment_.logError = std::move(logError);
}

bool CheckObservability::hasConsent() const {
    SettingsStore& settings = environment_.settings ? *environment_.settings : SettingsStore::standard();
    // The store is read on every call, so a changed answer counts at once without a restart.
    return settings.boolean(SettingsKey::shareUsage) && settings.boolean(SettingsKey::welcomeSeen);
}

std::optional<std::string> CheckObservability::infoValue(std::string_view key) const {
    const auto found = environment_.info.find(std::string(key));
    if (found == environment_.info.end()) return std::nullopt;
    // Trimmed before the "$(" test, so "  $(X) " also counts as absent.
    const std::string value(trimmingWhiteSpace(found->second));
    if (value.empty() || value.starts_with("$(")) return std::nullopt;
    return value;
}

void CheckObservability::startAnalytics() {
    const std::optional<std::string> identifier = infoValue(analyticsAppIDKey);
    if (!identifier) return;
    const AnalyticsAppIDGuard::Verdict verdict = AnalyticsAppIDGuard::verdict(identifier, environment_.digests);
    // Missing, otherProduct and unknown all stop here with a log entry; no client is made.
    if (verdict != AnalyticsAppIDGuard::Verdict::expected) {
        std::function<void(const std::string&)> log;
        {
            std::lock_guard hold(lock_);
            // The log function is copied under the lock and called after it is released, because
            // setErrorLog() may replace it concurrently.
            log = environment_.logError;
        }
        log(std::string("The analytics client was not started: the application identifier is not this "
                        "application's (") +
            AnalyticsAppIDGuard::caseName(verdict) + ")");
        return;
    }
    if (!environment_.makeAnalyticsClient) return;
    auto configuration = std::make_shared<AnalyticsConfiguration>(*identifier);
    configuration->defaultSignalPrefix = "Check.";
    // The client is made even without consent, but disabled, so applyConsent() can enable it later
    // without building a new one.
    configuration->analyticsDisabled = !hasConsent();
    std::shared_ptr<AnalyticsClient> client = environment_.makeAnalyticsClient();
    if (!client) return;
    // initialize() runs before client_ is published, so sendSignal() never reaches a client that
    // has not been initialised.
    client->initialize(configuration);
    std::lock_guard hold(lock_);
    config_ = std::move(configuration);
    client_ = std::move(client);
}

void CheckObservability::applyConsent() {
    const bool consent = hasConsent();
    {
        std::lock_guard hold(lock_);
        if (config_) config_->analyticsDisabled = !consent;
        // Signals may go out only with consent and a started client; with consent and no client,
        // sendSignal() still drops them.
        ready_ = consent && config_ != nullptr;
    }
    if (consent) {
        startCrashReporting();
        return;
    }
    std::shared_ptr<CrashReporter> reporter;
    {
        std::lock_guard hold(lock_);
        // When no reporter is running there is nothing to close; otherwise close() is called
        // outside the lock.
        if (!crashReporting_) return;
        reporter = crashReporter_;
    }
    if (reporter) reporter->close();
    std::lock_guard hold(lock_);
    crashReporting_ = false;
}

void CheckObservability::startCrashReporting() {
    if (!hasConsent()) return;
    const std::optional<std::string> dsn = infoValue(dsnKey);
    if (!dsn) return;
    std::shared_ptr<CrashReporter> reporter;
    {
        std::lock_guard hold(lock_);
        // A second start while the reporter runs does nothing; a reporter closed earlier is reused
        // below instead of being rebuilt.
        if (crashReporting_) return;
        reporter = crashReporter_;
    }
    if (!reporter) {
        if (!environment_.makeCrashReporter) return;
        reporter = environment_.makeCrashReporter();
        if (!reporter) return;
    }
    reporter->start(configureCrashReporter(*dsn));
    std::lock_guard hold(lock_);
    crashReporter_ = reporter;
    crashReporting_ = true;
}

void CheckObservability::sendSignal(const std::string& name, const std::map<std::string, std::string>& parameters) {
    std::shared_ptr<AnalyticsClient> client;
    {
        std::lock_guard hold(lock_);
        // ready_ stays false until applyConsent() runs with consent after startAnalytics() has set
        // config_, so earlier signals are dropped.
        if (!ready_) return;
        client = client_;
    }
    if (client) client->send(name, parameters);
}

bool CheckObservability::isReady() const {
    std::lock_guard hold(lock_);
    return ready_;
}

bool CheckObservability::isCrashReporting() const {
    std::lock_guard hold(lock_);
    return crashReporting_;
}

std::shared_ptr<CrashReporter> CheckObservability::crashReporter() const {
    std::lock_guard hold(lock_);
    // Null while the reporter is not running, even though the object is kept for a restart.
    return crashReporting_ ? crashReporter_ : nullptr;
}

CrashReporterOptions CheckObservability::configureCrashReporter(const std::string& dsn) {
    CrashReporterOptions options;
    options.dsn = dsn;
    // The process's host name is attached only when sendDefaultPII is true.
    options.sendDefaultPII = false;
    options.beforeSend = &CheckObservability::scrubEvent;
    options.beforeBreadcrumb = &CheckObservability::scrubBreadcrumb;
    return options;
}

std::string CheckObservability::pathPattern(std::string_view homeFolder) {
    std::string pattern =
        R"((file://)?((?:/(?:Users|var|private|Volumes|tmp|System/Volumes|home|root|run|media|mnt|srv)/)";
    std::string home(homeFolder);
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.size() > 1 && home.front() == '/') {
        // The home folder as literal text (\Q...\E; a "\E" inside it is spelled out).
        std::string quoted = "\\Q";
        for (std::size_t i = 0; i < home.size(); ++i) {
            if (home.compare(i, 2, "\\E") == 0) {
                // \Q...\E quoting ends at the first \E, so a literal "\E" in the home path becomes
                // close quote, an escaped backslash, E, reopen quote; i is advanced past the E.
                quoted += "\\E\\\\E\\Q";
                ++i;
            } else {
                quoted += home[i];
            }
        }
        quoted += "\\E";
        // The lookahead makes the home folder end at a separator, white space, quote, bracket or
        // the end of the text, so a home of "/opt/app" leaves "/opt/application" alone.
        pattern += "|" + quoted + R"((?=[/\s"'<>]|$))";
    }
    pattern += R"()[^\s"'<>]*))";
    return pattern;
}

std::string CheckObservability::scrub(std::string_view text) {
    const char* home = std::getenv("HOME");
    // With HOME unset, only the fixed folder list is matched.
    return scrub(text, pathPattern(home ? home : ""));
}

std::string CheckObservability::scrub(std::string_view text, std::string_view pattern) {
    std::string paths(text);
    const QuorlatSupport::Regex expression(pattern);
    // An expression that does not compile leaves the text unchanged here, so only the key
    // redaction below applies.
    if (expression.valid())
        paths = QuorlatSupport::toUTF8(
            expression.replaceAll(QuorlatSupport::toUnicode(text), icu::UnicodeString(u"<path>")));
    return CheckCore::OwnKeyRedaction::redact(paths);
}

CrashEvent CheckObservability::scrubEvent(CrashEvent event) {
    event.user.reset();
    event.request.reset();
    event.serverName.reset();
    if (event.message) event.message = scrub(*event.message);
    for (CrashEvent::Exception& exception : event.exceptions)
        if (exception.value) exception.value = scrub(*exception.value);
    for (Breadcrumb& breadcrumb : event.breadcrumbs) breadcrumb = scrubBreadcrumb(std::move(breadcrumb));
    // Extra fields are removed entirely rather than scrubbed one by one.
    event.extra.clear();
    return event;
}

Breadcrumb CheckObservability::scrubBreadcrumb(Breadcrumb breadcrumb) {
    if (breadcrumb.message) breadcrumb.message = scrub(*breadcrumb.message);
    // Breadcrumb data is dropped entirely; only the message is kept, in scrubbed form.
    breadcrumb.data.clear();
    return breadcrumb;
}

}  // namespace QuorlatCheck
