#pragma once
// Crash reports and usage signals, only with the user's consent: consent is
// "check.shareUsage" and "check.welcomeSeen" both true. This is the one
// place that holds the consent rule, starts the analytics client behind the
// guard of its identifier, starts and closes the crash reporter, scrubs
// everything the crash reporter would send, and tells senders whether a
// usage signal may go out. Nothing is queued for later.
//
// The process's instance is shared(), over the build's values: a build
// without a data-source name never starts the crash reporter, one without
// an analytics identifier never starts the analytics client. The state is
// guarded by a lock that is never held while the reporter or the client is
// called (except to set the client's disabled flag).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "QuorlatCheck/Observability/AnalyticsAppIDGuard.h"
#include "QuorlatCheck/Observability/AnalyticsClient.h"
#include "QuorlatCheck/Observability/CrashReporter.h"

namespace QuorlatCheck {

class SettingsStore;

class CheckObservability {
public:
    // The build's values, by key.
    static constexpr char dsnKey[] = "QuorlatCrashReporterDSN";
    static constexpr char analyticsAppIDKey[] = "QuorlatAnalyticsAppID";

    struct Environment {
        SettingsStore* settings = nullptr;  // null: SettingsStore::standard()
        // The build's information: the data-source name and the analytics
        // identifier under the two keys above.
        std::map<std::string, std::string> info;
        AnalyticsAppIDGuard::Digests digests = AnalyticsAppIDGuard::builtIn();
        std::function<std::shared_ptr<AnalyticsClient>()> makeAnalyticsClient;
        std::function<std::shared_ptr<CrashReporter>()> makeCrashReporter;
        // Error entries of the "observability" log.
        std::function<void(const std::string&)> logError;
    };
    // The build's values over the application's reporter and client.
    static Environment standardEnvironment();

    explicit CheckObservability(Environment environment);
    static CheckObservability& shared();

    // Routes the error log (the application sends it to its logging category).
    void setErrorLog(std::function<void(const std::string&)> logError);

    bool hasConsent() const;
    // Starts the analytics client, disabled without consent, when the
    // build's identifier passes the guard; else logs why it did not.
    void startAnalytics();
    // Enables or disables the analytics client and starts or closes the
    // crash reporter after the user's answer may have changed.
    void applyConsent();
    void startCrashReporting();
    // The build's value under `key`, trimmed; nothing when absent, blank or
    // an unexpanded "$(...)".
    std::optional<std::string> infoValue(std::string_view key) const;

    // Sends a usage signal while signals may be sent; otherwise drops it.
    void sendSignal(const std::string& name, const std::map<std::string, std::string>& parameters = {});
    bool isReady() const;
    bool isCrashReporting() const;
    // The crash reporter while it runs (the application adds breadcrumbs).
    std::shared_ptr<CrashReporter> crashReporter() const;

    static CrashReporterOptions configureCrashReporter(const std::string& dsn);
    static CrashEvent scrubEvent(CrashEvent event);
    static Breadcrumb scrubBreadcrumb(Breadcrumb breadcrumb);
    // Paths in the user's folders become "<path>" (an optional "file://"
    // included): the first component home, root, tmp, var, run, media, mnt,
    // srv (and the other desktop's Users, private, Volumes, System/Volumes),
    // or the user's home folder; /usr and /opt stay. Then API keys of the
    // hosted model service are masked.
    static std::string scrub(std::string_view text);
    // The same with another path expression; one that does not compile
    // leaves only the key masking.
    static std::string scrub(std::string_view text, std::string_view pathPattern);
    // The standard path expression for a home folder.
    static std::string pathPattern(std::string_view homeFolder);

private:
    Environment environment_;
    mutable std::mutex lock_;  // guards the three fields below
    std::shared_ptr<AnalyticsConfiguration> config_;
    bool ready_ = false;
    bool crashReporting_ = false;
    std::shared_ptr<AnalyticsClient> client_;       // set once with config_
    std::shared_ptr<CrashReporter> crashReporter_;  // made on the first start
};

}  // namespace QuorlatCheck
