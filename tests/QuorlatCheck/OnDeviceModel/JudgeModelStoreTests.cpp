// The store against a loopback server holding a 3 MB model file: success,
// every failure text, cancellation, free space, the state rules and removal.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include "tests/Support/Files.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLocale>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CheckCore/Text/SHA256Digest.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/OnDeviceModel/Files/ModelFiles.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "tests/Support/QtTestApplication.h"
#include "tests/Support/TempFolder.h"

QUORLAT_QT_TEST_APPLICATION;

namespace fs = std::filesystem;
using namespace QuorlatCheck;
using Phase = JudgeModelStore::Phase;
using Message = JudgeModelStore::Message;
using TestSupport::readFile;

namespace QuorlatCheck {
// gtest finds this overload through the namespace of Message and uses it to print a failed
// expectation, as the key followed by each argument after a space.
void PrintTo(const JudgeModelStore::Message& message, std::ostream* out) {
    *out << message.key.toStdString();
    for (const QVariant& argument : message.arguments) *out << " " << argument.toString().toStdString();
}
}  // namespace QuorlatCheck

namespace {

// Byte i is (i times a fixed multiplier) shifted right by 13 and cut to a char, so the bytes vary
// with position and depend only on i. That makes payloadOf(1000) the same as the first 1000 bytes
// of payload().
std::string payloadOf(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
    return s;
}

// Built once on first use and shared by the server thread's handlers and by the tests'
// expectations. The 3,000,000 bytes are the model the stores download.
const std::string& payload() {
    static const std::string bytes = payloadOf(3'000'000);
    return bytes;
}

// A loopback server. /model answers with a length, /chunked without one
// (in small pieces), /long with more than the size, /slow and /stall send a
// little and then hold until released, /redirect points to /target over
// plain http.
class ModelServer {
public:
    // Every handler counts the request before it answers, so hits() also covers answers that later
    // fail or stall.
    ModelServer() {
        for (const char* path : {"/model", "/target"}) {
            server_.Get(path, [this](const httplib::Request& req, httplib::Response& res) {
                count(req);
                res.set_content(payload(), "application/octet-stream");
            });
        }
        // Content-Length matches the 3,100,000 bytes actually sent, so the transfer itself
        // succeeds and only the size or digest check can reject it.
        server_.Get("/long", [this](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.set_content(payload() + std::string(100'000, 'x'), "application/octet-stream");
        });
        server_.Get("/chunked", [this](const httplib::Request& req, httplib::Response& res) {
            count(req);
            // cpp-httplib passes the number of bytes already sent as offset. Each call sleeps 15
            // ms and writes at most 100,000 bytes, so the 3,000,000 bytes arrive in 30 pieces over
            // at least 450 ms, which gives several progress steps. done() ends the chunked body.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                const size_t piece = 100'000;
                if (offset >= payload().size()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
                return sink.write(payload().data() + offset, std::min(piece, payload().size() - offset));
            });
        });
        for (const char* path : {"/slow", "/stall"}) {
            server_.Get(path, [this](const httplib::Request& req, httplib::Response& res) {
                count(req);
                // The declared length is the full payload, but only the first call, at offset 0,
                // writes anything: 65,536 bytes. The next call holds and then returns false, which
                // ends the answer short of its length.
                res.set_content_provider(payload().size(), "application/octet-stream",
                                         [this](size_t offset, size_t, httplib::DataSink& sink) {
                                             // These first bytes let the client report a fraction
                                             // above 0 before the answer stalls.
                                             if (offset == 0) return sink.write(payload().data(), 65'536);
                                             hold(sink);
                                             return false;
                                         });
            });
        }
        server_.Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
            count(req);
            // An absolute http URL. Hits on /target show whether the client followed it.
            res.set_redirect(url("/target"));
        });
        // Binding before the thread starts makes the port known as soon as the constructor
        // returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the loop runs would be lost and the join would hang.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Release comes before stop so that any handler still in hold() returns and the listening
    // thread can finish its join.
    ~ModelServer() {
        release();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // operator[] inserts a zero count, so a path that was never requested reads as 0.
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void count(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        ++hits_[req.path];
    }
    // Holds the answer until released or the client has gone.
    void hold(httplib::DataSink& sink) {
        std::unique_lock lock(mutex_);
        while (!released_ && sink.is_writable()) changed_.wait_for(lock, std::chrono::milliseconds(20));
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> hits_;
    // Never reset. After release(), every later /slow or /stall answer gives up at once.
    bool released_ = false;
};

// Processes events until `done` holds (the generous bound only keeps a
// broken build from hanging).
template <class Predicate>
bool waitFor(Predicate done) {
    // The deadline turns a hang into a false return, which the callers' ASSERT_TRUE reports.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        // Delivers the store's queued signals and state changes on this thread while the predicate
        // is polled.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// True in any phase but the two in-progress ones, for example installed, failed or notInstalled.
bool settled(const JudgeModelStore& store) {
    const Phase phase = store.state().phase;
    return phase != Phase::downloading && phase != Phase::verifying;
}

class JudgeModelStoreTest : public ::testing::Test {
protected:
    // Size and SHA-256 hex match payload(), so a /model download verifies. A free space of nullopt
    // means unknown, which does not block a download.
    JudgeModelStore::Environment environment(const std::string& path) {
        JudgeModelStore::Environment e;
        e.model = {server.url(path), "judge.gguf", payload().size(), CheckCore::SHA256Digest::hex(payload())};
        e.folder = folder.path() / "models";
        e.freeSpace = [] { return std::nullopt; };
        return e;
    }
    // The files in the models folder other than the model itself.
    std::vector<std::string> leftovers() {
        // The error_code overloads make a missing models folder give an empty list instead of
        // throwing, and the loop stops at the first error.
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder.path() / "models", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() != "judge.gguf") names.push_back(it->path().filename().string());
        return names;
    }
    fs::path modelFile() { return folder.path() / "models" / "judge.gguf"; }
    // Truncates any existing model file. An empty string leaves a zero-byte file.
    void installEarlier(const std::string& content) {
        fs::create_directories(modelFile().parent_path());
        std::ofstream(modelFile(), std::ios::binary) << content;
    }

    // Members are destroyed in reverse order, so the server stops before the temporary folder goes
    // away.
    TestSupport::TempFolder folder{"quorlat-store"};
    ModelServer server;
};

}  // namespace

TEST_F(JudgeModelStoreTest, DownloadVerifiesAndInstalls) {
    // A zero-byte judge.gguf must not count as installed, as the notInstalled expectation below
    // shows.
    installEarlier("");
    fs::create_directories(modelFile().parent_path());
    // A stale partial download. leftovers() being empty at the end shows the store does not keep
    // it.
    std::ofstream(modelFile().parent_path() / "judge-model-0b6f0f7e-0000-4000-8000-000000000000.gguf.part") << "old";
    JudgeModelStore store(environment("/model"));
    EXPECT_EQ(store.state().phase, Phase::notInstalled);
    store.download();
    // download() changes the phase before it returns, without waiting for any event.
    EXPECT_EQ(store.state().phase, Phase::downloading);
    ASSERT_TRUE(waitFor([&] { return settled(store); }));
    // The whole state must match, so after installing no progress value or message may remain.
    EXPECT_EQ(store.state(), (JudgeModelStore::State{Phase::installed, 0, {}}));
    EXPECT_EQ(readFile(modelFile()), payload());
    struct stat st;
    ASSERT_EQ(::stat(modelFile().c_str(), &st), 0);
    // The mask keeps the permission and special bits, so the installed file must be exactly
    // rw-r--r--.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(store.isModelInstalled());
}

// Every failure ends in `failed` with its text; nothing is left behind and an
// earlier model file stays byte for byte.
TEST_F(JudgeModelStoreTest, FailuresShowTheirTextAndKeepTheEarlierFile) {
    // A port that is bound but not listening refuses connections.
    const int unused = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, so bind picks a free port and getsockname reads it back. The socket never
    // listens, so connections to it are refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(unused, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(unused, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/model";
    struct Case {
        std::string path;
        Message message;
        std::string digest;  // empty: the payload's
    } cases[] = {
        {"/model", {"model.error.checksum", {}}, CheckCore::SHA256Digest::hex("other")},
        {"/missing", {"model.error.http", {404}}, ""},
        {refused, {"model.error.network", {}}, ""},
        {"/stall", {"model.error.network", {}}, ""},
        {"/long", {"model.error.checksum", {}}, ""},
        {"/redirect", {"model.error.network", {}}, ""},
    };
    // Reinstalled before each case, so every case checks the earlier file on its own.
    const std::string earlier = payloadOf(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        installEarlier(earlier);
        auto e = environment(c.path);
        // Only the refused case holds a full URL instead of a server path.
        if (c.path.starts_with("http:")) e.model.url = c.path;
        if (!c.digest.empty()) e.model.digest = c.digest;
        // Only the stalling case depends on the idle timeout. With 300 ms it fails soon after its
        // 65,536 bytes.
        if (c.path == "/stall") e.transfer.idleTimeout = std::chrono::milliseconds(300);
        JudgeModelStore store(e);
        store.download();
        ASSERT_TRUE(waitFor([&] { return settled(store); }));
        EXPECT_EQ(store.state().phase, Phase::failed);
        EXPECT_EQ(store.state().message, c.message);
        EXPECT_EQ(readFile(modelFile()), earlier);
        EXPECT_TRUE(leftovers().empty());
        // A failure can be followed by another try.
        store.download();
        EXPECT_EQ(store.state().phase, Phase::downloading);
        // Cancelling lets the store settle before it is destroyed and before the next case
        // reinstalls the earlier file.
        store.cancel();
        ASSERT_TRUE(waitFor([&] { return settled(store); }));
    }
    ::close(unused);
    EXPECT_EQ(server.hits("/target"), 0);  // the redirect to http was not followed
}

// Without a length the fractions are of the model's size: they rise, never
// pass 1 and reach it.
TEST_F(JudgeModelStoreTest, FractionsWithoutLengthRiseToOne) {
    // /chunked sends no Content-Length, so each fraction must come from the model's expected size
    // of 3,000,000 bytes.
    JudgeModelStore store(environment("/chunked"));
    std::vector<double> fractions;
    // The slot runs on this thread during waitFor's processEvents and records the fraction of each
    // downloading state.
    QObject::connect(&store, &JudgeModelStore::stateChanged, [&] {
        if (store.state().phase == Phase::downloading) fractions.push_back(store.state().fraction);
    });
    store.download();
    ASSERT_TRUE(waitFor([&] { return settled(store); }));
    EXPECT_EQ(store.state().phase, Phase::installed);
    ASSERT_GE(fractions.size(), 3u);  // 0 at the start, at least one step, 1
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_GT(fractions[1], 0.0);
    EXPECT_LT(fractions[1], 1.0);
    // An exact comparison: when all 3,000,000 of 3,000,000 bytes have arrived, the fraction must
    // be exactly 1.0.
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST_F(JudgeModelStoreTest, CancelDuringTransferLeavesNothing) {
    JudgeModelStore store(environment("/slow"));
    store.download();
    // A fraction above 0 means the first 65,536 bytes have arrived and the server is holding the
    // rest, so the cancel falls in the middle of the transfer.
    ASSERT_TRUE(waitFor([&] { return store.state().fraction > 0; }));
    store.cancel();
    ASSERT_TRUE(waitFor([&] { return settled(store); }));
    // A cancelled download returns to the default state, with no failure message.
    EXPECT_EQ(store.state(), JudgeModelStore::State{});
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(fs::exists(modelFile()));
}

TEST_F(JudgeModelStoreTest, CancelDuringHashingLeavesNothing) {
    auto e = environment("/model");
    std::atomic<bool> cancelled = false;
    // The transfer is done; the hashing starts once the UI thread has cancelled.
    e.beforeVerifying = [&] {
        while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    JudgeModelStore store(e);
    store.download();
    ASSERT_TRUE(waitFor([&] { return store.state().phase == Phase::verifying; }));
    store.cancel();
    // The flag is set only after cancel() has returned, so hashing resumes with the cancel already
    // requested.
    cancelled = true;
    ASSERT_TRUE(waitFor([&] { return settled(store); }));
    EXPECT_EQ(store.state(), JudgeModelStore::State{});
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(fs::exists(modelFile()));
}

// The volume must hold the size plus 300,000,000 bytes; an unknown free
// space does not stop the download.
TEST_F(JudgeModelStoreTest, FreeSpaceDecidesBeforeAnyTransfer) {
    // The required space is 2,497,281,120 + 300,000,000 = 2,797,281,120 bytes. The cases are one
    // byte short, exactly enough, unknown, and zero.
    const std::uint64_t size = 2'497'281'120;
    // The size is written in the interface's locale, whatever the system's.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // English interface over a German default locale.
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
    struct Case {
        std::optional<std::uint64_t> free;
        bool starts;
    } cases[] = {{size + 300'000'000 - 1, false}, {size + 300'000'000, true}, {std::nullopt, true}, {0, false}};
    for (const Case& c : cases) {
        auto e = environment("/slow");
        e.model.size = size;
        // Captures c by reference, which stays valid because the store and its lambda end within
        // the same iteration.
        e.freeSpace = [&] { return c.free; };
        JudgeModelStore store(e);
        store.download();
        if (c.starts) {
            // /slow never completes, so a started download is still in progress here and is
            // cancelled.
            EXPECT_EQ(store.state().phase, Phase::downloading);
            store.cancel();
            ASSERT_TRUE(waitFor([&] { return settled(store); }));
        } else {
            EXPECT_EQ(store.state().phase, Phase::failed);
            // The failure is set synchronously inside download(). The message names the model
            // size, 2,497,281,120 bytes as 2.5 GB, not the 2.8 GB required.
            EXPECT_EQ(store.state().message, (Message{"model.error.space", {QString("2.5 GB")}}));
        }
    }
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::de, false, {}));
    auto e = environment("/slow");
    e.model.size = size;
    e.freeSpace = [] { return std::optional<std::uint64_t>(0); };
    JudgeModelStore store(e);
    store.download();
    // A German interface writes a decimal comma and a no-break space before the unit.
    EXPECT_EQ(store.state().message, (Message{"model.error.space", {QString("2,5\u00a0GB")}}));
    // Restores English and the C locale so later tests do not inherit the German settings.
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
    QLocale::setDefault(QLocale::c());
}

TEST_F(JudgeModelStoreTest, WithoutAValidDigestNothingIsFetched) {
    auto e = environment("/model");
    e.model.digest = "not a digest";
    JudgeModelStore store(e);
    store.download();
    // The digest is rejected synchronously with the checksum text, before any request is made.
    EXPECT_EQ(store.state().phase, Phase::failed);
    EXPECT_EQ(store.state().message, (Message{"model.error.checksum", {}}));
    // Lets queued work run before the hit count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.hits("/model"), 0);
}

// A default build knows the published file: its digest is a real one, so
// the store starts the transfer (here from the loopback server) instead of
// failing on the digest.
TEST_F(JudgeModelStoreTest, TheBuiltInModelHasThePublishedDigestAndIsFetched) {
    const JudgeModelDownload builtIn = JudgeModelDownload::builtIn();
    // The built-in values are pinned exactly, so any change to them shows here.
    EXPECT_EQ(builtIn.digest, "3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597");
    EXPECT_EQ(builtIn.size, 2'497'281'120u);
    EXPECT_EQ(builtIn.fileName, "Qwen3-4B-Instruct-2507-Q4_K_M.gguf");
    EXPECT_EQ(builtIn.url,
              "https://huggingface.co/unsloth/Qwen3-4B-Instruct-2507-GGUF/resolve/"
              "a06e946bb6b655725eafa393f4a9745d460374c9/Qwen3-4B-Instruct-2507-Q4_K_M.gguf");
    EXPECT_TRUE(builtIn.hasValidDigest());

    // /stall never finishes, so the test only needs to see that a request was made. The unknown
    // free space keeps the built-in size from blocking it.
    auto e = environment("/stall");
    e.model.digest = builtIn.digest;
    e.model.size = builtIn.size;
    JudgeModelStore store(e);
    store.download();
    EXPECT_EQ(store.state().phase, Phase::downloading);
    // Exactly one request reached the server, so the real digest let the transfer start.
    ASSERT_TRUE(waitFor([&] { return server.hits("/stall") == 1; }));
    store.cancel();
    ASSERT_TRUE(waitFor([&] { return settled(store); }));
    // After a cancel the phase is notInstalled, and no model file is written.
    EXPECT_EQ(store.state().phase, Phase::notInstalled);
    EXPECT_FALSE(fs::exists(modelFile()));
}

// Download is ignored while downloading, verifying or installed; refresh
// keeps `verifying` and clears `failed` from the disk.
TEST_F(JudgeModelStoreTest, StateRulesOfDownloadAndRefresh) {
    auto e = environment("/model");
    std::atomic<bool> go = false;
    e.beforeVerifying = [&] {
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    JudgeModelStore store(e);
    store.download();
    // The second call, made while downloading, is ignored. The single hit on /model below proves
    // that no second transfer started.
    store.download();
    ASSERT_TRUE(waitFor([&] { return store.state().phase == Phase::verifying; }));
    // While verifying, refresh keeps the phase, and download stays ignored.
    store.refresh();
    store.download();
    EXPECT_EQ(store.state().phase, Phase::verifying);
    go = true;
    ASSERT_TRUE(waitFor([&] { return settled(store); }));
    EXPECT_EQ(store.state().phase, Phase::installed);
    // An installed model ignores download().
    store.download();
    EXPECT_EQ(store.state().phase, Phase::installed);
    EXPECT_EQ(server.hits("/model"), 1);

    // A failure is cleared by refresh from what is on disk.
    fs::rename(modelFile(), folder.path() / "aside");
    JudgeModelStore failing(environment("/missing"));
    failing.download();
    ASSERT_TRUE(waitFor([&] { return settled(failing); }));
    ASSERT_EQ(failing.state().phase, Phase::failed);
    // Once the right file is back, refresh reads the disk and replaces failed with installed.
    fs::rename(folder.path() / "aside", modelFile());
    failing.refresh();
    EXPECT_EQ(failing.state().phase, Phase::installed);
    // A 10-byte file instead of 3,000,000 bytes is not counted as installed.
    fs::resize_file(modelFile(), 10);
    failing.refresh();
    EXPECT_EQ(failing.state().phase, Phase::notInstalled);
}

// Removal waits for the generation the runtime is running, then deletes.
TEST_F(JudgeModelStoreTest, RemoveWaitsForARunningGeneration) {
    installEarlier(payload());
    std::mutex runtime;
    std::atomic<bool> generating = false, generationEnded = false;
    auto e = environment("/model");
    // releaseRuntime takes the same mutex the generation thread holds, so it blocks until that
    // thread has finished.
    e.releaseRuntime = [&] { std::lock_guard wait(runtime); };
    JudgeModelStore store(e);
    // The constructor judges the disk at once: the full payload counts as installed without any
    // download.
    ASSERT_EQ(store.state().phase, Phase::installed);
    std::thread generation([&] {
        std::lock_guard busy(runtime);
        generating = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        generationEnded = true;
    });
    while (!generating) std::this_thread::yield();
    store.remove();
    // remove() is synchronous, so the flag is already set when it returns, about 200 ms later.
    EXPECT_TRUE(generationEnded);
    EXPECT_FALSE(fs::exists(modelFile()));
    EXPECT_EQ(store.state(), JudgeModelStore::State{});
    generation.join();
}

// Removal during a transfer ends that download (once) and a new one can start.
TEST_F(JudgeModelStoreTest, RemoveDuringTransferCancelsIt) {
    // A 10-byte earlier file that removal must delete along with the transfer.
    installEarlier(payloadOf(10));
    JudgeModelStore store(environment("/slow"));
    int changes = 0;
    store.download();
    ASSERT_TRUE(waitFor([&] { return store.state().fraction > 0; }));
    // Connected only after progress has started, so the count covers only the changes from
    // remove() on.
    QObject::connect(&store, &JudgeModelStore::stateChanged, [&] { ++changes; });
    store.remove();
    EXPECT_EQ(store.state(), JudgeModelStore::State{});
    EXPECT_FALSE(fs::exists(modelFile()));
    EXPECT_TRUE(leftovers().empty());
    // What the stopped worker posted is dropped.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(store.state(), JudgeModelStore::State{});
    // Exactly one change, the one from remove() itself.
    EXPECT_EQ(changes, 1);
    store.download();
    EXPECT_EQ(store.state().phase, Phase::downloading);
    store.cancel();
    ASSERT_TRUE(waitFor([&] { return settled(store); }));
}

// A file that cannot be deleted is never shown as not installed.
TEST_F(JudgeModelStoreTest, RemoveThatFailsKeepsTheFileVisible) {
    // A non-empty directory at the model path makes deletion fail.
    fs::create_directories(modelFile() / "inside");
    JudgeModelStore store(environment("/model"));
    store.remove();
    EXPECT_EQ(store.state().phase, Phase::failed);
    // A failed removal is reported with the network text and the failed phase, not as not
    // installed.
    EXPECT_EQ(store.state().message, (Message{"model.error.network", {}}));
    fs::remove_all(modelFile());
    // Once the path is gone, removal succeeds and the state returns to its default.
    store.remove();
    EXPECT_EQ(store.state(), JudgeModelStore::State{});
}
