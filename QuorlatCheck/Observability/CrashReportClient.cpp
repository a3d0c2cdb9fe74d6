/*
 * Reports crashes to an envelope endpoint taken from a DSN, both events captured while running and
 * records written by a fatal-crash handler. start() parses the DSN, starts a worker thread and
 * queues the records left in the pending folder. On request it also installs process-wide signal
 * and terminate handlers, which only one reporter (owner, under ownerLock) holds at a time.
 * Breadcrumbs are kept in memory and re-rendered into a double buffer that the handler reads
 * without locks; on a crash the handler writes one tab-separated text record. The worker applies
 * beforeSend and posts each event, deleting a record once the server answers below 500; close()
 * restores the handlers and stops the worker.
 */
#include "QuorlatCheck/Observability/CrashReportClient.h"

#include <cxxabi.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include <fcntl.h>
#include <unistd.h>

#include "QuorlatCheck/Support/UUID.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck {

namespace {

namespace fs = std::filesystem;

// Only these signals write a record; all others keep their existing handling.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t signalCount = std::size(fatalSignals);
// Size of each breadcrumb buffer; the oldest breadcrumbs that do not fit are left out of crash
// records.
constexpr std::size_t crumbBufferSize = 24 * 1024;

// What the fatal-signal handler reads. It may run at any moment on any
// thread, so it only reads prepared bytes and calls async-signal-safe
// functions: the breadcrumbs are rendered into the buffer that is not
// published, then published by one atomic store.
struct FatalHandling {
    std::atomic<bool> on{false};
    // Exchanged by both handlers, so a single record is written per process; the SIGABRT raised by
    // onTerminate's abort() finds it set and writes nothing.
    std::atomic<bool> recorded{false};
    // Filled in by start(), because building a path with std::filesystem inside a signal handler
    // is not async-signal-safe.
    char prefix[4096] = {};  // "<pending folder>/crash-"
    std::size_t prefixLength = 0;
    struct sigaction previous[signalCount] = {};
    std::terminate_handler previousTerminate = nullptr;
    // publishBreadcrumbs() fills the inactive buffer and then flips active, so the handler always
    // reads a buffer that is fully written.
    char crumbs[2][crumbBufferSize] = {};
    std::atomic<std::size_t> crumbLength[2] = {0, 0};
    std::atomic<int> active{0};
    // Handlers run on this stack where sigaltstack() installed it, so a record can still be
    // written after a stack overflow.
    alignas(16) char alternateStack[64 * 1024] = {};
};

// Global because a signal handler receives no pointer to a client.
FatalHandling handling;
std::mutex ownerLock;
const CrashReportClient* owner = nullptr;  // the reporter that holds the handlers

// Avoids snprintf, which is not async-signal-safe. Digits are produced in reverse and then copied
// in order; the do-while writes "0" for zero, and no terminator is written.
std::size_t writeDecimal(char* out, unsigned long value) {
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

// Continues after short writes and gives up silently when write() returns zero or an error.
void writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe: a new record with `head` and the published breadcrumbs.
void writeRecord(const char* head, std::size_t headLength) {
    // The prefix is under 4096 bytes, and the pid, a dash, the time and ".crash" with its NUL fit
    // in the 64 extra bytes, giving for example "<folder>/crash-1234-5678.crash".
    char path[sizeof handling.prefix + 64];
    std::size_t p = 0;
    std::memcpy(path, handling.prefix, handling.prefixLength);
    p += handling.prefixLength;
    p += writeDecimal(path + p, static_cast<unsigned long>(::getpid()));
    path[p++] = '-';
    p += writeDecimal(path + p, static_cast<unsigned long>(::time(nullptr)));
    // Copies seven bytes, so the path's terminating NUL comes along with the suffix.
    std::memcpy(path + p, ".crash", 7);
    // O_TRUNC replaces a record from the same pid and second; 0600 leaves it readable only by its
    // owner.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    writeAll(fd, head, headLength);
    // The length for a buffer is stored before active is flipped to it, so the buffer index and
    // its length read here belong together.
    const int active = handling.active.load();
    writeAll(fd, handling.crumbs[active], handling.crumbLength[active].load());
    ::close(fd);
}

void onFatalSignal(int signal, siginfo_t*, void*) {
    // When on is false (the handlers are not armed), the signal only goes on to the earlier
    // disposition.
    if (handling.on.load() && !handling.recorded.exchange(true)) {
        char head[32] = "signal ";
        std::size_t n = 7;
        n += writeDecimal(head + n, static_cast<unsigned long>(signal));
        head[n++] = '\n';
        writeRecord(head, n);
    }
    // The earlier handler (or the default action) ends the process.
    for (std::size_t i = 0; i < signalCount; ++i)
        if (fatalSignals[i] == signal) ::sigaction(signal, &handling.previous[i], nullptr);
    ::raise(signal);
}

// One line of a record: tabs and line ends would break its fields.
std::string field(std::string_view text) {
    // Tabs separate the fields of a record and line ends separate its lines, so both become
    // spaces.
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

std::string demangled(const char* name) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter; on failure the mangled name
    // is kept.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

[[noreturn]] void onTerminate() {
    // Runs in ordinary context, so unlike the signal handler it may allocate and use std::string.
    if (handling.on.load() && !handling.recorded.exchange(true)) {
        std::string type = "std::terminate";
        std::string value;
        if (std::exception_ptr current = std::current_exception()) {
            try {
                // Rethrowing the current exception is the only way to learn its type and message.
                std::rethrow_exception(current);
            } catch (const std::exception& exception) {
                type = demangled(typeid(exception).name());
                value = exception.what();
            } catch (...) {
                type = "unknown exception";
            }
        }
        const std::string head = "exception " + field(type) + "\t" + field(value) + "\n";
        writeRecord(head.data(), head.size());
    }
    // Chains to the earlier terminate handler; abort() guarantees no return, and the SIGABRT it
    // raises finds recorded already set.
    if (handling.previousTerminate) handling.previousTerminate();
    std::abort();
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// Returns at most `fields` parts, the last holding the rest with any tabs, so ("a\tb\tc", 2) gives
// {"a", "b\tc"}.
std::vector<std::string> splitTabs(std::string_view line, std::size_t fields) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() + 1 < fields) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) break;
        parts.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    parts.emplace_back(line.substr(start));
    return parts;
}

double seconds(std::chrono::system_clock::time_point when) {
    return std::chrono::duration<double>(when.time_since_epoch()).count();
}

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A random UUID without its hyphens, in lower case.
std::string eventID() {
    std::string id = UUID::random().uuidString();
    std::erase(id, '-');
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

}  // namespace

std::optional<CrashReportClient::Store> CrashReportClient::Store::fromDSN(std::string_view dsn) {
    const std::size_t schemeEnd = dsn.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    const std::string_view scheme = dsn.substr(0, schemeEnd);
    std::string_view rest = dsn.substr(schemeEnd + 3);
    const std::size_t at = rest.find('@');
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    std::string_view key = rest.substr(0, at);
    key = key.substr(0, key.find(':'));  // an old-style secret is not sent
    rest = rest.substr(at + 1);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    std::string_view path = rest.substr(slash + 1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t last = path.rfind('/');
    const std::string_view project = last == std::string_view::npos ? path : path.substr(last + 1);
    const std::string_view prefix = last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
    // Rejects a DSN with no project after the host, or whose key is only a ":secret" part.
    if (project.empty() || key.empty()) return std::nullopt;
    Store store;
    store.envelopeURL = std::string(scheme) + "://" + std::string(host) + "/" + std::string(prefix) + "api/" +
                        std::string(project) + "/envelope/";
    store.publicKey = std::string(key);
    return store;
}

CrashReportClient::CrashReportClient(Environment environment) : environment_(std::move(environment)) {}

CrashReportClient::~CrashReportClient() { close(); }

bool CrashReportClient::isStarted() const {
    std::lock_guard hold(lock_);
    return started_;
}

void CrashReportClient::start(CrashReporterOptions options) {
    {
        std::lock_guard hold(lock_);
        // A second start is ignored until close() clears started_.
        if (started_) return;
        started_ = true;
        // An unparsable DSN leaves store_ empty: the worker still runs but posts nothing, and
        // pending records stay on disk.
        store_ = Store::fromDSN(options.dsn);
        options_ = std::move(options);
        breadcrumbs_.clear();
        // Started under lock_ so the worker sees store_ and options_ already set.
        worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
    }
    std::error_code error;
    fs::create_directories(environment_.pendingFolder, error);
    // Limits the folder to its owner, since records hold breadcrumb text; errors are ignored
    // through the error_code.
    fs::permissions(environment_.pendingFolder, fs::perms::owner_all, fs::perm_options::replace, error);
    sendPendingRecords();

    if (!environment_.handleFatalSignals) return;
    std::lock_guard ownership(ownerLock);
    // Another reporter already holds the process-wide handlers, so this one runs without them.
    if (owner) return;
    const std::string prefix = (environment_.pendingFolder / "crash-").string();
    // A prefix that does not fit the fixed buffer means no handlers are installed.
    if (prefix.size() >= sizeof handling.prefix) return;
    owner = this;
    std::memcpy(handling.prefix, prefix.c_str(), prefix.size() + 1);
    handling.prefixLength = prefix.size();
    // Reset so that a new owner can write a record even after an earlier owner's handlers fired.
    handling.recorded = false;
    stack_t stack{};
    stack.ss_sp = handling.alternateStack;
    stack.ss_size = sizeof handling.alternateStack;
    ::sigaltstack(&stack, nullptr);  // a stack overflow still gets its record (on this thread)
    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < signalCount; ++i) ::sigaction(fatalSignals[i], &action, &handling.previous[i]);
    // The buffers are emptied; publishBreadcrumbs() refills them with the next addBreadcrumb().
    handling.crumbLength[0] = 0;
    handling.crumbLength[1] = 0;
    handling.previousTerminate = std::set_terminate(&onTerminate);
    // Set last, so the handlers act only after the prefix, stack and buffers are ready.
    handling.on = true;
}

void CrashReportClient::close() {
    {
        std::lock_guard ownership(ownerLock);
        // Only the owner restores the handlers; on is cleared first, so a signal arriving during
        // the restore writes nothing.
        if (owner == this) {
            handling.on = false;
            for (std::size_t i = 0; i < signalCount; ++i) ::sigaction(fatalSignals[i], &handling.previous[i], nullptr);
            std::set_terminate(handling.previousTerminate);
            owner = nullptr;
        }
    }
    std::jthread worker;
    {
        std::lock_guard hold(lock_);
        if (!started_) return;
        started_ = false;
        breadcrumbs_.clear();
        queue_.clear();  // records stay on disk for a later start
        // Moved out so the join happens outside lock_, which the worker needs in order to leave
        // its loop.
        worker = std::move(worker_);
    }
    worker.request_stop();
    { std::lock_guard hold(lock_); }
    changed_.notify_all();
    worker.join();
    std::lock_guard hold(lock_);
    sending_ = false;
    changed_.notify_all();
}

void CrashReportClient::addBreadcrumb(Breadcrumb breadcrumb) {
    std::function<Breadcrumb(Breadcrumb)> before;
    {
        std::lock_guard hold(lock_);
        if (!started_) return;
        before = options_.beforeBreadcrumb;
    }
    // A default timestamp means unset and is replaced by the current time.
    if (breadcrumb.timestamp == std::chrono::system_clock::time_point{})
        breadcrumb.timestamp = std::chrono::system_clock::now();
    // The scrubber runs outside lock_; started_ is checked again afterwards because close() may
    // have run in the meantime.
    if (before) breadcrumb = before(std::move(breadcrumb));
    std::lock_guard hold(lock_);
    if (!started_) return;
    breadcrumbs_.push_back(std::move(breadcrumb));
    while (breadcrumbs_.size() > maxBreadcrumbs) breadcrumbs_.pop_front();
    // Re-renders the whole list on every breadcrumb so the handler's copy stays current.
    publishBreadcrumbs();
}

void CrashReportClient::capture(CrashEvent event) {
    std::lock_guard hold(lock_);
    if (!started_) return;
    // Stored breadcrumbs are placed before the event's own breadcrumbs.
    event.breadcrumbs.insert(event.breadcrumbs.begin(), breadcrumbs_.begin(), breadcrumbs_.end());
    if (options_.sendDefaultPII && !event.serverName) {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) event.serverName = host;
    }
    // No record path: nothing on disk to delete after sending.
    queue_.push_back(Job{std::move(event), std::nullopt});
    changed_.notify_all();
}

void CrashReportClient::waitUntilSent() {
    std::unique_lock hold(lock_);
    // Also returns once the reporter is closed, so callers do not wait on a stopped worker.
    changed_.wait(hold, [this] { return !started_ || (queue_.empty() && !sending_); });
}

// Under lock_: the breadcrumbs as record lines into the unpublished buffer
// of the signal handler, the newest kept when they do not all fit; only
// while this reporter holds the handlers.
void CrashReportClient::publishBreadcrumbs() {
    // Called with lock_ held, so the order is always lock_ then ownerLock; close() and start()
    // never take lock_ while they hold ownerLock.
    std::lock_guard ownership(ownerLock);
    if (owner != this) return;
    std::vector<std::string> lines;
    std::size_t total = 0;
    // Walks newest first, so when the buffer fills, the oldest lines are the ones left out; one
    // oversized line stops the walk.
    for (auto it = breadcrumbs_.rbegin(); it != breadcrumbs_.rend(); ++it) {
        std::string line = "crumb " + std::to_string(static_cast<long long>(seconds(it->timestamp))) + "\t" +
                           field(it->category) + "\t" + field(it->level) + "\t" + field(it->message.value_or("")) +
                           "\n";
        if (total + line.size() > crumbBufferSize) break;
        total += line.size();
        lines.push_back(std::move(line));
    }
    // Writes into the inactive buffer, never the one the handler may be reading.
    const int next = 1 - handling.active.load();
    std::size_t length = 0;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::memcpy(handling.crumbs[next] + length, it->data(), it->size());
        length += it->size();
    }
    // The length is stored before the flip, so the handler never pairs the new index with an old
    // length.
    handling.crumbLength[next] = length;
    handling.active = next;
}

std::optional<CrashEvent> CrashReportClient::readRecord(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line)) return std::nullopt;
    CrashEvent event;
    // Every record comes from a fatal crash.
    event.level = "fatal";
    if (line.starts_with("signal ")) {
        int signal = 0;
        try {
            // A signal number that does not parse drops the record, and sendPendingRecords() then
            // deletes the file.
            signal = std::stoi(line.substr(7));
        } catch (...) {
            return std::nullopt;
        }
        event.exceptions.push_back({signalName(signal), std::string(::strsignal(signal))});
    } else if (line.starts_with("exception ")) {
        // The type is taken up to the first tab and the value is the rest; an empty value means
        // none.
        std::vector<std::string> parts = splitTabs(line.substr(10), 2);
        event.exceptions.push_back(
            {parts[0], parts.size() > 1 && !parts[1].empty() ? std::optional(parts[1]) : std::nullopt});
    } else {
        return std::nullopt;
    }
    while (std::getline(lines, line)) {
        // Lines that are not breadcrumbs are skipped.
        if (!line.starts_with("crumb ")) continue;
        std::vector<std::string> parts = splitTabs(line.substr(6), 4);
        if (parts.size() < 4) continue;
        Breadcrumb crumb;
        long long when = 0;
        try {
            // A timestamp that does not parse falls back to 0, the epoch.
            when = std::stoll(parts[0]);
        } catch (...) {
        }
        crumb.timestamp = std::chrono::system_clock::time_point(std::chrono::seconds(when));
        crumb.category = parts[1];
        crumb.level = parts[2];
        if (!parts[3].empty()) crumb.message = parts[3];
        event.breadcrumbs.push_back(std::move(crumb));
    }
    return event;
}

std::string CrashReportClient::eventJSON(const CrashEvent& event, const std::string& release, const std::string& id) {
    using QuorlatSupport::Json;
    Json json = {{"event_id", id},
                 {"timestamp", utcTimestamp()},
                 {"platform", "native"},
                 {"level", event.level},
                 {"release", release}};
    if (event.message) json["message"] = {{"formatted", *event.message}};
    if (!event.exceptions.empty()) {
        Json values = Json::array();
        for (const CrashEvent::Exception& exception : event.exceptions) {
            Json item = {{"type", exception.type}};
            if (exception.value) item["value"] = *exception.value;
            values.push_back(std::move(item));
        }
        json["exception"] = {{"values", std::move(values)}};
    }
    if (!event.breadcrumbs.empty()) {
        Json values = Json::array();
        for (const Breadcrumb& crumb : event.breadcrumbs) {
            Json item = {{"timestamp", static_cast<std::int64_t>(seconds(crumb.timestamp))},
                         {"category", crumb.category},
                         {"level", crumb.level}};
            if (crumb.message) item["message"] = *crumb.message;
            if (!crumb.data.empty()) item["data"] = crumb.data;
            values.push_back(std::move(item));
        }
        json["breadcrumbs"] = {{"values", std::move(values)}};
    }
    if (event.user) json["user"] = *event.user;
    if (event.request) json["request"] = *event.request;
    if (event.serverName) json["server_name"] = *event.serverName;
    if (!event.extra.empty()) json["extra"] = event.extra;
    return QuorlatSupport::dumpJson(json);
}

void CrashReportClient::sendPendingRecords() {
    std::vector<std::pair<fs::file_time_type, fs::path>> records;
    std::error_code error;
    // The error_code overloads keep the scan from throwing; an error ends the scan early.
    for (fs::directory_iterator it(environment_.pendingFolder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".crash" && it->is_regular_file(error))
            records.emplace_back(it->last_write_time(error), it->path());
    // Newest first, so under the maxPending limit the newest records are sent and older ones
    // deleted.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const fs::path& path = records[i].second;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Unreadable records and those beyond maxPending are deleted without being sent.
        std::optional<CrashEvent> event = i < maxPending ? readRecord(text.str()) : std::nullopt;
        if (!event) {
            fs::remove(path, error);
            continue;
        }
        jobs.push_back(Job{std::move(*event), path});
    }
    std::lock_guard hold(lock_);
    // If close() ran during the scan, nothing is queued and the records stay on disk for the next
    // start.
    if (!started_) return;
    for (Job& job : jobs) queue_.push_back(std::move(job));
    changed_.notify_all();
}

void CrashReportClient::work(std::stop_token stop) {
    std::unique_lock hold(lock_);
    while (!stop.stop_requested()) {
        changed_.wait(hold, [&] { return stop.stop_requested() || !queue_.empty(); });
        if (stop.stop_requested()) break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        sending_ = true;
        // Copied under the lock, so a concurrent close() or restart cannot change them mid-send.
        const std::function<CrashEvent(CrashEvent)> before = options_.beforeSend;
        const std::optional<Store> store = store_;
        hold.unlock();

        // beforeSend runs on this thread without lock_ held.
        if (before) job.event = before(std::move(job.event));
        std::optional<int> status;
        if (store && environment_.transport) {
            const std::string id = eventID();
            const std::string payload = eventJSON(job.event, environment_.release, id);
            ReportRequest request;
            request.url = store->envelopeURL;
            request.headers = {"Content-Type: application/x-sentry-envelope",
                               "X-Sentry-Auth: Sentry sentry_version=7, sentry_key=" + store->publicKey +
                                   ", sentry_client=" + environment_.release};
            // The envelope is three newline-ended lines: a header with the event id, an item
            // header giving the payload's byte length, and the payload.
            request.body =
                QuorlatSupport::dumpJson(QuorlatSupport::Json{{"event_id", id}, {"sent_at", utcTimestamp()}}) + "\n" +
                QuorlatSupport::dumpJson(QuorlatSupport::Json{{"type", "event"}, {"length", payload.size()}}) + "\n" +
                payload + "\n";
            // An empty status means no answer; that record is kept for a later start.
            status = environment_.transport->post(request, stop);
        }
        // Answered, or refused for good: the record is done with.
        if (job.record && status && *status >= 200 && *status < 500) {
            std::error_code error;
            fs::remove(*job.record, error);
        }
        // A 5xx status or no answer keeps the record on disk, and the next start's
        // sendPendingRecords() retries it.
        hold.lock();
        sending_ = false;
        changed_.notify_all();
    }
}

}  // namespace QuorlatCheck
