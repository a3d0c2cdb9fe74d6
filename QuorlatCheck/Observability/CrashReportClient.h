#pragma once
// The application's crash reporter. While started it records a crash of the
// process (a fatal signal, or an exception nothing caught) in a small file
// of the pending folder, with the breadcrumbs kept so far; the next start
// sends what earlier runs recorded. Reports go, one envelope each, to the
// store of the data-source name ("https://KEY@HOST/PROJECT") through the
// transport, from a worker thread; every report passes the options'
// before-send callback on that thread, every breadcrumb the before-breadcrumb
// callback as it is added. A report the store answered (or refused) is
// deleted; one that found no answer waits for the next start. At most 20
// wait; older ones are deleted.
//
// Only one reporter at a time handles the process's fatal signals; close()
// hands them back to whoever had them before start().

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuorlatCheck/Observability/CrashReporter.h"
#include "QuorlatCheck/Observability/ReportTransport.h"

namespace QuorlatCheck {

class CrashReportClient final : public CrashReporter {
public:
    struct Environment {
        // Crash records waiting to be sent (created with mode 0700).
        std::filesystem::path pendingFolder;
        std::shared_ptr<ReportTransport> transport;
        std::string release;  // "quorlat-check@1.0"
        // Off in tests that must not take over the process's signals.
        bool handleFatalSignals = true;
    };

    // Where a data-source name sends its reports.
    struct Store {
        std::string envelopeURL;  // "https://HOST/api/PROJECT/envelope/"
        std::string publicKey;
        static std::optional<Store> fromDSN(std::string_view dsn);
    };

    explicit CrashReportClient(Environment environment);
    ~CrashReportClient() override;

    void start(CrashReporterOptions options) override;
    void close() override;
    void addBreadcrumb(Breadcrumb breadcrumb) override;
    void capture(CrashEvent event) override;

    bool isStarted() const;
    // Blocks until every report handed over so far was sent or given up.
    void waitUntilSent();

    // The most breadcrumbs kept, the most reports waiting.
    static constexpr std::size_t maxBreadcrumbs = 50;
    static constexpr std::size_t maxPending = 20;

    // A crash record of the pending folder as a report; nothing when it is
    // not one.
    static std::optional<CrashEvent> readRecord(const std::string& text);
    // The JSON of a report as the store takes it.
    static std::string eventJSON(const CrashEvent& event, const std::string& release, const std::string& eventID);

private:
    struct Job {
        CrashEvent event;
        std::optional<std::filesystem::path> record;  // deleted once the store answered
    };
    void work(std::stop_token stop);
    void sendPendingRecords();
    void publishBreadcrumbs();

    const Environment environment_;
    mutable std::mutex lock_;  // guards the fields below
    std::condition_variable changed_;
    bool started_ = false;
    CrashReporterOptions options_;
    std::optional<Store> store_;
    std::deque<Breadcrumb> breadcrumbs_;
    std::deque<Job> queue_;
    bool sending_ = false;
    std::jthread worker_;
};

}  // namespace QuorlatCheck
