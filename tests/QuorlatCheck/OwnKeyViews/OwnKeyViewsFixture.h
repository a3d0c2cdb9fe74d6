#pragma once
// What the own-key view tests share: settings in a temporary folder, a
// keyring in memory, a loopback stand-in for the provider's key test (its
// answer's status set by the test, and a gate that holds answers back), and
// a setup model over them.

#include <httplib.h>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CheckCore/Judges/OwnKeyConnection.h"
#include "QuorlatCheck/OwnKey/OwnKeyKeyTester.h"
#include "QuorlatCheck/OwnKey/OwnKeySettings.h"
#include "QuorlatCheck/OwnKey/OwnKeySetupModel.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "tests/QuorlatCheck/OwnKey/FakeSecretStore.h"
#include "tests/Support/TempFolder.h"

namespace OwnKeyViewsTest {

using namespace QuorlatCheck;

// A key of the provider's shape. It holds the part that the test wrapper
// looks for, so that output showing it fails the test.
inline const std::string wellShapedKey = "sk-ant-api03-QTEST7f3a9c2e1b5d-Views-Zq8w";

// The provider's models endpoint on 127.0.0.1.
class KeyService {
public:
    KeyService() {
        server_.Get(R"(/v1/models/.*)", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            std::unique_lock guard(mutex_);
            released_.wait(guard, [this] { return !holding_ || stopping_; });
            res.status = status.load();
            res.set_content("{}", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~KeyService() {
        {
            std::lock_guard guard(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
    void hold() {
        std::lock_guard guard(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard guard(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }

    std::atomic<int> status{200};
    std::atomic<int> requests{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    bool stopping_ = false;
};

// Sends what was meant for the built-in provider's address to `base`.
class LoopbackConnection : public CheckCore::OwnKeyConnection {
public:
    explicit LoopbackConnection(std::string base) : base_(std::move(base)) {}
    CheckCore::OwnKeyHTTPResponse send(const CheckCore::OwnKeyHTTPRequest& request, std::stop_token stop) override {
        CheckCore::OwnKeyHTTPRequest moved = request;
        std::string origin = OwnKeyProvider::anthropic().baseURL;
        if (!origin.empty() && origin.back() == '/') origin.pop_back();
        if (moved.url.rfind(origin, 0) == 0) moved.url = base_ + moved.url.substr(origin.size());
        return inner_.send(moved, stop);
    }

private:
    std::string base_;
    CheckCore::CurlOwnKeyConnection inner_{20};
};

// Settings, keyring and stored-key answer of one test.
struct Stores {
    TestSupport::TempFolder folder{"ownkey-views"};
    SettingsStore store{folder.path() / "settings.json"};
    std::shared_ptr<TestFakes::FakeSecretStore> secrets = std::make_shared<TestFakes::FakeSecretStore>();
    StoredKeyCache cache;

    Stores() { cache.refresh(*secrets, {OwnKeyProvider::anthropic().id}); }
    OwnKeySettings settings() { return OwnKeySettings(store, secrets, cache); }
    // A key stored as a save would leave it.
    void storeKey(const std::string& key) { settings().saveKey(key, OwnKeyProvider::anthropic()); }
};

inline OwnKeyKeyTester testerAt(const KeyService& service) {
    return {std::make_shared<OwnKeySessionHolder>(std::make_shared<LoopbackConnection>(service.baseURL()))};
}

inline bool waitFor(const std::function<bool()>& condition, int ms = 5000) { return QTest::qWaitFor(condition, ms); }

}  // namespace OwnKeyViewsTest
