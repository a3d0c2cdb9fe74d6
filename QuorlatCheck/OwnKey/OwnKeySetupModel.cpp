#include "QuorlatCheck/OwnKey/OwnKeySetupModel.h"

#include <QCoreApplication>
#include <thread>

#include "CheckCore/Judges/OwnKeySecret.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKey/KeychainSecretStore.h"
#include "QuorlatCheck/OwnKey/MainlandKeyConfig.h"
#include "QuorlatCheck/OwnKey/OwnKeyWording.h"
#include "QuorlatCheck/Session/DiskQueue.h"
#include "QuorlatCheck/Session/VerdictBuckets.h"
#include "QuorlatSupport/Cancellation.h"

namespace QuorlatCheck {

namespace {

// The keyring's cause of a failed write, as the notice names it.
std::string keyringCause(const std::exception& error) {
    if (const auto* keyring = dynamic_cast<const KeychainSecretStore::Error*>(&error))
        return localized("ownkey.keyring." + std::string(caseName(keyring->failure())));
    return localized("ownkey.keyring.other");
}

}  // namespace

std::string outcomeName(const OwnKeyKeyTester::Outcome& outcome) {
    if (outcome.kind == OwnKeyKeyTester::Outcome::Kind::failed && outcome.failure)
        return std::string(QuorlatSupport::rawValue(*outcome.failure));
    return caseName(outcome.kind);
}

OwnKeySetupModel::OwnKeySetupModel(OwnKeySettings settings, OwnKeyKeyTester tester, bool isOffered, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      tester_(std::move(tester)),
      isOffered_(isOffered),
      writes_(std::make_shared<DiskQueue>()) {}

OwnKeySetupModel::~OwnKeySetupModel() { testStop_.request_stop(); }

OwnKeySetupModel* OwnKeySetupModel::standard(SettingsStore* defaults, QObject* parent) {
    OwnKeySettings settings =
        defaults ? OwnKeySettings(*defaults, std::make_shared<KeychainSecretStore>(OwnKeySettings::keychainService))
                 : OwnKeySettings::standard();
    const bool mainland = MainlandKeyConfig::isMainland(settings.defaults());
    return new OwnKeySetupModel(std::move(settings), OwnKeyKeyTester::make(), !mainland, parent);
}

void OwnKeySetupModel::setKeyDraft(std::string draft) {
    if (draft == keyDraft_) return;
    keyDraft_ = std::move(draft);
    Q_EMIT changed();
}

OwnKeyProvider OwnKeySetupModel::provider() const { return settings_.provider(); }

OwnKeyModel OwnKeySetupModel::model() const { return settings_.model(settings_.provider()); }

OwnKeySettings::Status OwnKeySetupModel::status() const { return settings_.status(settings_.provider()); }

double OwnKeySetupModel::limitUSD() const { return settings_.limitUSD(); }

bool OwnKeySetupModel::isOn() const { return settings_.isOn(); }

bool OwnKeySetupModel::hasKey() const { return settings_.hasKey(settings_.provider()); }

std::optional<std::string> OwnKeySetupModel::maskedStoredKey() const {
    const auto entry = settings_.storedKeys().entry(settings_.provider().id);
    if (!entry || !entry->stored) return std::nullopt;
    return entry->masked;
}

std::string OwnKeySetupModel::modelNote() const {
    const OwnKeyProvider p = provider();
    const OwnKeyModel m = settings_.model(p);
    if (VerdictPolicy::marksSupported(p.id + "/" + m.id))
        return localizedFormat("ownkey.model.note.supported", {m.name});
    const std::string recommended = p.models.empty() ? std::string() : p.models.front().name;
    return localizedFormat("ownkey.model.note.no_supported", {m.name, recommended});
}

std::string OwnKeySetupModel::resultText(const OwnKeyKeyTester::Outcome& outcome) const {
    using Kind = OwnKeyKeyTester::Outcome::Kind;
    switch (outcome.kind) {
        case Kind::works: return localizedFormat("ownkey.test.works", {model().name});
        case Kind::modelUnavailable: return localizedFormat("ownkey.test.not_available", {model().name});
        case Kind::failed: break;
    }
    return ownKeyFailureMessage(outcome.failure.value_or(CheckCore::OwnKeyFailure::unreadable));
}

void OwnKeySetupModel::announceChange() {
    ++revision_;
    Q_EMIT changed();
}

void OwnKeySetupModel::afterwards(std::function<void(OwnKeySetupModel&)> apply) {
    QPointer<OwnKeySetupModel> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, apply = std::move(apply)] {
            if (self) apply(*self);
        },
        Qt::QueuedConnection);
}

void OwnKeySetupModel::writeFinished() {
    if (pendingWrites_ > 0) --pendingWrites_;
}

void OwnKeySetupModel::save() {
    const std::string trimmed(CheckCore::trimmingWhitespaceAndNewlines(keyDraft_));
    if (trimmed.empty()) return;
    // The field is emptied at once: the key stays nowhere in the interface.
    keyDraft_.clear();
    ++testGeneration_;
    testState_ = TestState::idle();
    ++pendingWrites_;
    Q_EMIT changed();
    const OwnKeyProvider provider = settings_.provider();
    QPointer<OwnKeySetupModel> self(this);
    writes_->post([self, settings = settings_, provider, key = trimmed]() mutable {
        std::optional<std::string> failure;
        try {
            settings.saveKey(key, provider);
        } catch (const std::exception& error) {
            failure = keyringCause(error);
        }
        const bool shaped = provider.looksLikeKey(key);
        std::fill(key.begin(), key.end(), '\0');
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, provider, failure, shaped] {
                if (!self) return;
                OwnKeySetupModel& model = *self;
                model.writeFinished();
                if (failure) {
                    model.notice_ = Notice{localizedFormat("ownkey.key.save_failed", {*failure}), true};
                } else if (shaped) {
                    model.notice_ = Notice{localized("ownkey.key.saved"), false};
                } else {
                    const std::string prefix =
                        provider.keyPrefixes.empty() ? std::string() : provider.keyPrefixes.front();
                    model.notice_ = Notice{localizedFormat("ownkey.key.shape", {provider.name, prefix}), true};
                }
                model.testState_ = TestState::idle();
                model.announceChange();
            },
            Qt::QueuedConnection);
    });
}

void OwnKeySetupModel::deleteKey() {
    ++testGeneration_;
    ++pendingWrites_;
    Q_EMIT changed();
    const OwnKeyProvider provider = settings_.provider();
    QPointer<OwnKeySetupModel> self(this);
    writes_->post([self, settings = settings_, provider]() mutable {
        std::optional<std::string> failure;
        try {
            settings.deleteKey(provider);
        } catch (const std::exception& error) {
            failure = keyringCause(error);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, failure] {
                if (!self) return;
                OwnKeySetupModel& model = *self;
                model.writeFinished();
                // A removal that failed is told: the key is still there.
                if (failure)
                    model.notice_ = Notice{localizedFormat("ownkey.key.delete_failed", {*failure}), true};
                else
                    model.notice_.reset();
                model.testState_ = TestState::idle();
                model.announceChange();
            },
            Qt::QueuedConnection);
    });
}

void OwnKeySetupModel::test() {
    const OwnKeyProvider tested = settings_.provider();
    if (!settings_.hasKey(tested)) return;
    const OwnKeyModel model = settings_.model(tested);
    testStop_.request_stop();
    testStop_ = std::stop_source();
    const std::uint64_t generation = ++testGeneration_;
    testState_ = TestState::running();
    Q_EMIT changed();
    QPointer<OwnKeySetupModel> self(this);
    std::thread([self, settings = settings_, tester = tester_, tested, model, generation,
                 stop = testStop_.get_token()] {
        std::optional<OwnKeyKeyTester::Outcome> outcome;
        try {
            if (std::optional<std::string> key = settings.storedKey(tested.id)) {
                outcome = tester.test(tested, model.id, *key, stop);
                std::fill(key->begin(), key->end(), '\0');
            }
        } catch (const QuorlatSupport::Cancelled&) {
            return;
        } catch (...) {
            outcome = OwnKeyKeyTester::Outcome::failed(CheckCore::OwnKeyFailure::unreadable);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, tested, outcome, generation] {
                if (!self) return;
                OwnKeySetupModel& m = *self;
                // A save, a removal or another choice since the start makes
                // this outcome stale.
                if (generation != m.testGeneration_) return;
                if (!outcome || !(m.settings_.provider() == tested)) {
                    m.testState_ = TestState::idle();
                    Q_EMIT m.changed();
                    return;
                }
                using Kind = OwnKeyKeyTester::Outcome::Kind;
                if (outcome->kind == Kind::works || outcome->kind == Kind::modelUnavailable)
                    m.settings_.setStatus(tested, OwnKeySettings::Status::works);
                else if (outcome->failure == CheckCore::OwnKeyFailure::invalidKey)
                    m.settings_.setStatus(tested, OwnKeySettings::Status::invalid);
                m.testState_ = TestState::done(*outcome);
                m.announceChange();
            },
            Qt::QueuedConnection);
    }).detach();
}

void OwnKeySetupModel::selectProvider(std::string_view id) {
    const auto found = OwnKeyProvider::find(id);
    if (!found) return;
    settings_.defaults().set(SettingsKey::ownKeyProvider, found->id);
    ++testGeneration_;
    testState_ = TestState::idle();
    announceChange();
}

void OwnKeySetupModel::selectModel(std::string_view id) {
    const OwnKeyProvider p = provider();
    const auto found = p.model(id);
    if (!found) return;
    settings_.defaults().set(SettingsKey::ownKeyModelPrefix + p.id, found->id);
    ++testGeneration_;
    testState_ = TestState::idle();
    announceChange();
}

void OwnKeySetupModel::setEnabled(bool enabled) {
    settings_.setEnabled(enabled);
    announceChange();
}

void OwnKeySetupModel::setLimit(double amount) {
    settings_.defaults().set(SettingsKey::ownKeyLimitUSD, amount);
    announceChange();
}

}  // namespace QuorlatCheck
