// The setup model over a keyring in memory and a loopback key-test server:
// what a save stores and says, what a test stores by the answer's status,
// a test made stale by another choice, the limit, and removals that fail.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "OwnKeyViewsFixture.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKey/OwnKeyWording.h"
#include "tests/Support/QtTestApplication.h"

QUORLAT_QT_TEST_APPLICATION;

using namespace QuorlatCheck;
using namespace OwnKeyViewsTest;
using Kind = OwnKeySetupModel::TestState::Kind;
using Status = OwnKeySettings::Status;

namespace {

const OwnKeyProvider& anthropic = OwnKeyProvider::anthropic();

struct SetupModelTest : ::testing::Test {
    Stores stores;
    KeyService service;
    std::unique_ptr<OwnKeySetupModel> model =
        std::make_unique<OwnKeySetupModel>(stores.settings(), testerAt(service), true);

    void saveAndWait(const std::string& draft) {
        model->setKeyDraft(draft);
        model->save();
        ASSERT_TRUE(waitFor([&] { return !model->isSaving(); }));
    }
};

struct SaveCase {
    const char* name;
    std::string draft;
    std::optional<std::string> stored;  // none: nothing stored
    std::optional<std::string> noticeKey;
    bool problem;
};

TEST_F(SetupModelTest, SavingStoresTheTrimmedKeyAndSaysWhetherItLooksRight) {
    const std::vector<SaveCase> cases = {
        {"blank", "  \n\t ", std::nullopt, std::nullopt, false},
        {"trailing line break", wellShapedKey + "\n", wellShapedKey, "ownkey.key.saved", false},
        {"misshapen", "not-a-key-of-this-provider-123456", "not-a-key-of-this-provider-123456", "ownkey.key.shape",
         true},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Stores fresh;
        OwnKeySetupModel m(fresh.settings(), testerAt(service), true);
        QSignalSpy changes(&m, &OwnKeySetupModel::changed);
        m.setKeyDraft(c.draft);
        const std::int64_t revision = m.revision();
        m.save();
        ASSERT_TRUE(waitFor([&] { return !m.isSaving(); }));
        QTest::qWait(20);
        EXPECT_EQ(fresh.secrets->read(anthropic.id), c.stored);
        if (!c.noticeKey) {
            // A blank draft is left as typed and nothing is said or stored.
            EXPECT_EQ(m.keyDraft(), c.draft);
            EXPECT_FALSE(m.notice());
            EXPECT_EQ(m.revision(), revision);
            EXPECT_FALSE(fresh.settings().isEnabled());
            continue;
        }
        EXPECT_EQ(m.keyDraft(), "");
        EXPECT_TRUE(m.isOn());
        EXPECT_EQ(m.revision(), revision + 1);
        ASSERT_TRUE(m.notice());
        EXPECT_EQ(m.notice()->isProblem, c.problem);
        const std::string expected =
            c.problem ? localizedFormat("ownkey.key.shape", {anthropic.name, anthropic.keyPrefixes.front()})
                      : localized("ownkey.key.saved");
        EXPECT_EQ(m.notice()->text, expected);
        EXPECT_EQ(m.maskedStoredKey(), maskedKey(*c.stored));
    }
}

TEST_F(SetupModelTest, AFailedSaveNamesTheKeyringsCauseAndStoresNothing) {
    stores.secrets->failing = KeychainSecretStore::Failure::locked;
    saveAndWait(wellShapedKey);
    ASSERT_TRUE(model->notice());
    EXPECT_TRUE(model->notice()->isProblem);
    EXPECT_EQ(model->notice()->text, localizedFormat("ownkey.key.save_failed", {localized("ownkey.keyring.locked")}));
    EXPECT_EQ(model->keyDraft(), "");
    EXPECT_FALSE(model->hasKey());
    EXPECT_FALSE(model->isOn());
}

struct TestCase {
    int status;
    OwnKeyKeyTester::Outcome outcome;
    Status stored;  // from a stored "works" before the test
};

TEST_F(SetupModelTest, ATestStoresTheStatusItsAnswerProves) {
    using Outcome = OwnKeyKeyTester::Outcome;
    using F = CheckCore::OwnKeyFailure;
    const std::vector<TestCase> cases = {
        {200, Outcome::works(), Status::works},
        {404, Outcome::modelUnavailable(), Status::works},
        {401, Outcome::failed(F::invalidKey), Status::invalid},
        {429, Outcome::failed(F::rateLimited), Status::unknown},
        {500, Outcome::failed(F::overloaded), Status::unknown},
    };
    stores.storeKey(wellShapedKey);
    for (const TestCase& c : cases) {
        SCOPED_TRACE(c.status);
        stores.settings().setStatus(anthropic, Status::unknown);
        service.status = c.status;
        model->test();
        EXPECT_EQ(model->testState().kind, Kind::running);
        ASSERT_TRUE(waitFor([&] { return model->testState().kind != Kind::running; }));
        EXPECT_EQ(model->testState(), OwnKeySetupModel::TestState::done(c.outcome));
        EXPECT_EQ(model->status(), c.stored);
    }
    // The shown text names the tested model, or the failure's own message.
    EXPECT_EQ(model->resultText(OwnKeyKeyTester::Outcome::modelUnavailable()),
              localizedFormat("ownkey.test.not_available", {model->model().name}));
    EXPECT_EQ(model->resultText(OwnKeyKeyTester::Outcome::failed(CheckCore::OwnKeyFailure::billing)),
              ownKeyFailureMessage(CheckCore::OwnKeyFailure::billing));
}

TEST_F(SetupModelTest, ATestWithoutAStoredKeySendsNothing) {
    model->test();
    EXPECT_EQ(model->testState().kind, Kind::idle);
    QTest::qWait(50);
    EXPECT_EQ(service.requests.load(), 0);
}

TEST_F(SetupModelTest, AChoiceMadeWhileATestRunsDropsItsOutcome) {
    stores.storeKey(wellShapedKey);
    service.status = 401;
    service.hold();
    model->test();
    ASSERT_TRUE(waitFor([&] { return service.requests.load() == 1; }));
    model->selectProvider(anthropic.id);
    EXPECT_EQ(model->testState().kind, Kind::idle);
    service.release();
    QTest::qWait(300);
    EXPECT_EQ(model->testState().kind, Kind::idle);
    EXPECT_EQ(model->status(), Status::unknown);
}

TEST_F(SetupModelTest, SettingTheLimitStoresItAndSignalsOnce) {
    QSignalSpy changes(model.get(), &OwnKeySetupModel::changed);
    model->setLimit(10);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model->revision(), 1);
    EXPECT_EQ(stores.store.number(SettingsKey::ownKeyLimitUSD), 10.0);
    EXPECT_EQ(model->limitUSD(), 10.0);
}

TEST_F(SetupModelTest, ARemovalThatFailsIsToldAndKeepsTheKey) {
    stores.storeKey(wellShapedKey);
    stores.secrets->failing = KeychainSecretStore::Failure::noService;
    model->deleteKey();
    ASSERT_TRUE(waitFor([&] { return !model->isSaving(); }));
    ASSERT_TRUE(model->notice());
    EXPECT_TRUE(model->notice()->isProblem);
    EXPECT_EQ(model->notice()->text,
              localizedFormat("ownkey.key.delete_failed", {localized("ownkey.keyring.noService")}));
    EXPECT_TRUE(model->hasKey());
    EXPECT_TRUE(model->maskedStoredKey());
    EXPECT_TRUE(model->isOn());

    // Once the keyring answers, the removal clears the key and the notice.
    stores.secrets->failing.reset();
    model->deleteKey();
    ASSERT_TRUE(waitFor([&] { return !model->isSaving(); }));
    EXPECT_FALSE(model->notice());
    EXPECT_FALSE(model->hasKey());
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->status(), Status::unknown);
}

}  // namespace
