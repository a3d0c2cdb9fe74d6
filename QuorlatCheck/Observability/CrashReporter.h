#pragma once
// What the application needs of a crash reporter: start it with options,
// close it, and two callbacks through which every report and every
// breadcrumb passes before it is sent or kept. The records are the parts of
// a report the application reads and changes.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace QuorlatCheck {

// A note of something that happened before a crash (a warning logged).
struct Breadcrumb {
    std::chrono::system_clock::time_point timestamp{};
    std::string category;
    std::string level = "info";  // "debug", "info", "warning", "error", "fatal"
    std::optional<std::string> message;
    std::map<std::string, std::string> data;
    bool operator==(const Breadcrumb&) const = default;
};

struct CrashEvent {
    struct Exception {
        std::string type;  // "SIGSEGV", "std::runtime_error"
        std::optional<std::string> value;
        bool operator==(const Exception&) const = default;
    };
    std::string level = "error";
    // The formatted message.
    std::optional<std::string> message;
    std::vector<Exception> exceptions;
    std::vector<Breadcrumb> breadcrumbs;
    // What a report may carry of the user, the request and the machine, and
    // free-form extra data.
    std::optional<std::map<std::string, std::string>> user;
    std::optional<std::map<std::string, std::string>> request;
    std::optional<std::string> serverName;
    std::map<std::string, std::string> extra;
    bool operator==(const CrashEvent&) const = default;
};

struct CrashReporterOptions {
    // Where reports go: "https://PUBLIC_KEY@HOST/PROJECT".
    std::string dsn;
    // Whether reports may carry the user's name and the machine's name.
    bool sendDefaultPII = false;
    // Every report passes here just before it is sent.
    std::function<CrashEvent(CrashEvent)> beforeSend;
    // Every breadcrumb passes here before it is kept.
    std::function<Breadcrumb(Breadcrumb)> beforeBreadcrumb;
};

class CrashReporter {
public:
    virtual ~CrashReporter() = default;
    // Starts reporting: crashes are recorded, and reports recorded by an
    // earlier run are sent.
    virtual void start(CrashReporterOptions options) = 0;
    // Stops reporting for the rest of the process, until a later start.
    virtual void close() = 0;
    // A breadcrumb for the next report; ignored while not started.
    virtual void addBreadcrumb(Breadcrumb breadcrumb) = 0;
    // Sends a report at once; ignored while not started.
    virtual void capture(CrashEvent event) = 0;
};

}  // namespace QuorlatCheck
