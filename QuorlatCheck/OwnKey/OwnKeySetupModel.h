#pragma once
// The state behind the own-key settings section: the key being typed, the
// state of a key test and the last notice of a save. Everything lasting
// (provider, model, limit, switch, the key's status, the key itself) lives
// in the own-key settings and is read back from them on every use.
//
// Lives on the interface thread; changed() follows every change. Keyring
// writes run one at a time on a worker, and the key test on another; both
// report back through queued calls, so the interface never waits on D-Bus
// or the network. The typed key is handed to the worker and forgotten here
// at once: it is never logged, shown or kept after a save.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "QuorlatCheck/OwnKey/OwnKeyKeyTester.h"
#include "QuorlatCheck/OwnKey/OwnKeyProvider.h"
#include "QuorlatCheck/OwnKey/OwnKeySettings.h"

namespace QuorlatCheck {

class DiskQueue;

class OwnKeySetupModel : public QObject {
    Q_OBJECT
public:
    // A message shown under the key field.
    struct Notice {
        std::string text;
        bool isProblem = false;
        bool operator==(const Notice&) const = default;
    };
    struct TestState {
        enum class Kind { done, idle, running };
        Kind kind = Kind::idle;
        std::optional<OwnKeyKeyTester::Outcome> outcome;  // for `done`
        static TestState idle() { return {}; }
        static TestState running() { return {Kind::running, std::nullopt}; }
        static TestState done(OwnKeyKeyTester::Outcome outcome) { return {Kind::done, outcome}; }
        bool operator==(const TestState&) const = default;
    };

    OwnKeySetupModel(OwnKeySettings settings, OwnKeyKeyTester tester, bool isOffered, QObject* parent = nullptr);
    ~OwnKeySetupModel() override;
    // Over the settings (null: the standard ones), the keyring, a 20-second
    // key-test connection and the region rule.
    static OwnKeySetupModel* standard(SettingsStore* defaults = nullptr, QObject* parent = nullptr);

    const std::string& keyDraft() const noexcept { return keyDraft_; }
    void setKeyDraft(std::string draft);
    const TestState& testState() const noexcept { return testState_; }
    const std::optional<Notice>& notice() const noexcept { return notice_; }
    std::int64_t revision() const noexcept { return revision_; }
    bool isOffered() const noexcept { return isOffered_; }
    const OwnKeySettings& settings() const noexcept { return settings_; }

    // Read from the settings each time.
    OwnKeyProvider provider() const;
    OwnKeyModel model() const;
    OwnKeySettings::Status status() const;
    double limitUSD() const;
    bool isOn() const;
    bool hasKey() const;
    // The stored key's display form; none without a key.
    std::optional<std::string> maskedStoredKey() const;
    std::string modelNote() const;
    std::string resultText(const OwnKeyKeyTester::Outcome& outcome) const;
    // A keyring write is under way.
    bool isSaving() const noexcept { return pendingWrites_ > 0; }

    // Stores the typed key (trimmed; blank does nothing).
    void save();
    // Removes the stored key of the chosen provider.
    void deleteKey();
    // Tests the stored key of the chosen provider with the chosen model.
    void test();
    void selectProvider(std::string_view id);
    void selectModel(std::string_view id);
    void setEnabled(bool enabled);
    void setLimit(double amount);

Q_SIGNALS:
    void changed();

private:
    void announceChange();
    void writeFinished();
    // Runs `apply` on the interface thread, later, while this model lives.
    void afterwards(std::function<void(OwnKeySetupModel&)> apply);

    OwnKeySettings settings_;
    OwnKeyKeyTester tester_;
    bool isOffered_;
    std::string keyDraft_;
    TestState testState_;
    std::optional<Notice> notice_;
    std::int64_t revision_ = 0;
    int pendingWrites_ = 0;
    // Raised by every change that makes a running test's outcome stale.
    std::uint64_t testGeneration_ = 0;
    std::stop_source testStop_;
    std::shared_ptr<DiskQueue> writes_;
};

// The name of a test outcome as automation reads it: "works",
// "modelUnavailable", or the failure's raw value.
std::string outcomeName(const OwnKeyKeyTester::Outcome& outcome);

}  // namespace QuorlatCheck
