// The own-key settings section, offscreen, by object name: what shows with
// and without a stored key and in the mainland region, the key test's rows
// while it runs and after, Return in the field, delete with cancel and
// confirm, the limit picker, and a walk of everything on the section (and
// the captured log) after a save that finds the key nowhere.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "OwnKeyViewsFixture.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeySettingsSection.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyViewParts.h"

using namespace QuorlatCheck;
using namespace OwnKeyViewsTest;
using Kind = OwnKeySetupModel::TestState::Kind;

namespace {

const OwnKeyProvider& anthropic = OwnKeyProvider::anthropic();

struct SectionTest : ::testing::Test {
    Stores stores;
    KeyService service;
    std::vector<QUrl> opened;
    std::unique_ptr<OwnKeySettingsSection> section;

    void make(bool offered = true) {
        section =
            std::make_unique<OwnKeySettingsSection>(new OwnKeySetupModel(stores.settings(), testerAt(service), offered),
                                                    [this](const QUrl& url) { opened.push_back(url); });
        section->resize(560, 900);
        section->show();
    }
    template <typename T = QWidget>
    T* shown(const char* name) const {
        T* found = section->findChild<T*>(name);
        return found && found->isVisibleTo(section.get()) ? found : nullptr;
    }
    OwnKeySetupModel& model() const { return section->model(); }
    void settle() {
        ASSERT_TRUE(waitFor([&] { return !model().isSaving() && model().testState().kind != Kind::running; }));
    }
};

TEST_F(SectionTest, WhereTheOwnKeyIsNotOfferedTheSectionIsEmpty) {
    make(false);
    for (QWidget* child : section->findChildren<QWidget*>())
        EXPECT_FALSE(child->isVisibleTo(section.get())) << child->objectName().toStdString();
    EXPECT_TRUE(section->findChildren<QLabel*>().empty());
}

TEST_F(SectionTest, WithoutAKeyOnlyTheFieldAndChoicesShow) {
    make();
    auto* on = shown<QCheckBox>("ui.ownkey.enabled");
    ASSERT_NE(on, nullptr);
    EXPECT_FALSE(on->isChecked());
    EXPECT_FALSE(on->isEnabled());
    auto* field = shown<QLineEdit>("ui.ownkey.field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText().toStdString(), localized("ownkey.key.paste"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field->inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_TRUE(field->inputMethodHints() & Qt::ImhNoPredictiveText);
    for (const char* absent : {"ui.ownkey.masked", "ui.ownkey.test", "ui.ownkey.test.result", "ownkeyInvalidNote",
                               "ui.ownkey.delete", "ui.ownkey.save", "ui.ownkey.notice"})
        EXPECT_EQ(shown(absent), nullptr) << absent;
    for (const char* present : {"ui.ownkey.provider", "ui.ownkey.model", "ui.ownkey.model.note", "ui.ownkey.keypage",
                                "ui.ownkey.limit", "ui.ownkey.footer.privacy", "ui.ownkey.footer.cost"})
        EXPECT_NE(shown(present), nullptr) << present;
    // The recommended model is named so, and the key page opens outside.
    EXPECT_EQ(shown<QComboBox>("ui.ownkey.model")->itemText(0).toStdString(),
              localizedFormat("ownkey.model.recommended", {anthropic.models.front().name}));
    shown<QPushButton>("ui.ownkey.keypage")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().toString().toStdString(), anthropic.keyPage);
}

TEST_F(SectionTest, WithAKeyTheMaskedKeyShowsAboveTheFieldWithTestAndDelete) {
    stores.storeKey(wellShapedKey);
    make();
    QWidget* masked = shown("ui.ownkey.masked");
    auto* field = shown<QLineEdit>("ui.ownkey.field");
    ASSERT_NE(masked, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_LT(masked->mapTo(section.get(), QPoint()).y(), field->mapTo(section.get(), QPoint()).y());
    EXPECT_EQ(shown<QLabel>("ui.ownkey.masked.value")->text().toStdString(), maskedKey(wellShapedKey));
    EXPECT_EQ(field->placeholderText().toStdString(), localized("ownkey.key.replace"));
    EXPECT_TRUE(shown<QCheckBox>("ui.ownkey.enabled")->isChecked());
    EXPECT_TRUE(shown<QCheckBox>("ui.ownkey.enabled")->isEnabled());
    EXPECT_NE(shown("ui.ownkey.test"), nullptr);
    EXPECT_NE(shown("ui.ownkey.delete"), nullptr);
}

TEST_F(SectionTest, WhileATestRunsTheButtonWaitsAndThenTheResultShowsInsteadOfTheInvalidNote) {
    stores.storeKey(wellShapedKey);
    stores.settings().setStatus(anthropic, OwnKeySettings::Status::invalid);
    make();
    EXPECT_NE(shown("ownkeyInvalidNote"), nullptr) << "the key was last found refused";
    service.status = 404;
    service.hold();
    shown<QPushButton>("ui.ownkey.test")->click();
    ASSERT_TRUE(waitFor([&] { return service.requests.load() == 1; }));
    auto* test = shown<QPushButton>("ui.ownkey.test");
    ASSERT_NE(test, nullptr);
    EXPECT_FALSE(test->isEnabled());
    EXPECT_NE(shown<QProgressBar>("ui.ownkey.test.progress"), nullptr);
    EXPECT_EQ(shown("ui.ownkey.test.result"), nullptr);
    EXPECT_EQ(shown("ownkeyInvalidNote"), nullptr);
    service.release();
    settle();
    QWidget* result = shown("ui.ownkey.test.result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->property("value").toString(), "modelUnavailable");
    EXPECT_EQ(result->property("tint").toString(), "orange");
    EXPECT_EQ(result->property("symbol").toString(), "exclamationmark.triangle.fill");
    EXPECT_EQ(result->accessibleName().toStdString(),
              localizedFormat("ownkey.test.not_available", {anthropic.models.front().name}));
    EXPECT_TRUE(test->isEnabled());
    EXPECT_EQ(shown<QProgressBar>("ui.ownkey.test.progress"), nullptr);
    EXPECT_EQ(shown("ownkeyInvalidNote"), nullptr);
    // Another model: the result goes.
    auto* picker = shown<QComboBox>("ui.ownkey.model");
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    EXPECT_EQ(shown("ui.ownkey.test.result"), nullptr);
    EXPECT_EQ(stores.settings().model(anthropic).id, anthropic.models[1].id);
}

TEST_F(SectionTest, ReturnSavesLikeTheButtonAndNothingShowsTheKeyAfterwards) {
    static std::vector<std::string>* logged = nullptr;
    std::vector<std::string> lines;
    logged = &lines;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (logged) logged->push_back(m.toStdString());
        });
    make();
    auto* field = shown<QLineEdit>("ui.ownkey.field");
    QTest::keyClicks(field, QString::fromStdString(wellShapedKey));
    EXPECT_NE(shown("ui.ownkey.save"), nullptr) << "the save button shows while something is typed";
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(stores.secrets->read(anthropic.id), wellShapedKey);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(shown("ui.ownkey.save"), nullptr);
    EXPECT_NE(shown("ui.ownkey.masked"), nullptr);
    QLabel* notice = shown<QLabel>("ui.ownkey.notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text().toStdString(), localized("ownkey.key.saved"));
    EXPECT_EQ(notice->property("tint").toString(), "secondary");
    EXPECT_TRUE(shown<QCheckBox>("ui.ownkey.enabled")->isChecked());

    // The key is in no text, accessible text, tip, value or log line.
    const QString key = QString::fromStdString(wellShapedKey);
    const auto showsKey = [&](const QString& text) { return text.contains(key); };
    for (QWidget* widget : section->findChildren<QWidget*>()) {
        const std::string name = widget->objectName().toStdString();
        EXPECT_FALSE(showsKey(widget->accessibleName()) || showsKey(widget->accessibleDescription()) ||
                     showsKey(widget->toolTip()) || showsKey(widget->whatsThis()) || showsKey(widget->windowTitle()) ||
                     showsKey(widget->property("value").toString()))
            << name;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_FALSE(showsKey(label->text())) << name;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_FALSE(showsKey(button->text())) << name;
        }
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_FALSE(showsKey(line->text()) || showsKey(line->displayText())) << name;
            EXPECT_FALSE(line->isUndoAvailable()) << "typing cannot be brought back";
        }
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < box->count(); ++i) EXPECT_FALSE(showsKey(box->itemText(i))) << name;
        }
    }
    EXPECT_EQ(model().keyDraft(), "");
    qInstallMessageHandler(previous);
    logged = nullptr;
    for (const std::string& line : lines) EXPECT_EQ(line.find(wellShapedKey), std::string::npos);
}

TEST_F(SectionTest, DeleteAsksFirstAndCancelChangesNothing) {
    stores.storeKey(wellShapedKey);
    make();
    shown<QPushButton>("ui.ownkey.delete")->click();
    QMessageBox* confirmation = section->deleteConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->windowModality(), Qt::WindowModal);
    EXPECT_EQ(confirmation->text().toStdString(), localized("ownkey.key.delete.confirm"));
    confirmation->findChild<QPushButton*>("ui.ownkey.delete.cancel")->click();
    settle();
    EXPECT_EQ(stores.secrets->read(anthropic.id), wellShapedKey);
    EXPECT_NE(shown("ui.ownkey.masked"), nullptr);
    EXPECT_FALSE(model().notice());

    shown<QPushButton>("ui.ownkey.delete")->click();
    ASSERT_TRUE(waitFor([&] { return section->deleteConfirmation() != nullptr; }));
    section->deleteConfirmation()->findChild<QPushButton*>("ui.ownkey.delete.confirm")->click();
    ASSERT_TRUE(waitFor([&] { return !model().hasKey(); }));
    settle();
    EXPECT_FALSE(stores.secrets->read(anthropic.id));
    EXPECT_EQ(shown("ui.ownkey.masked"), nullptr);
    EXPECT_EQ(shown("ui.ownkey.test"), nullptr);
    EXPECT_EQ(shown<QLineEdit>("ui.ownkey.field")->placeholderText().toStdString(), localized("ownkey.key.paste"));
    EXPECT_FALSE(shown<QCheckBox>("ui.ownkey.enabled")->isChecked());
    EXPECT_FALSE(shown<QCheckBox>("ui.ownkey.enabled")->isEnabled());
}

TEST_F(SectionTest, TheLimitPickerOffersExactlyTheFiveAmounts) {
    struct Case {
        std::optional<double> stored;
        double selected;
    };
    for (const Case& c : {Case{std::nullopt, 5}, Case{7, 5}, Case{10, 10}, Case{0.5, 5}}) {
        SCOPED_TRACE(c.stored.value_or(-1));
        if (c.stored)
            stores.store.set(SettingsKey::ownKeyLimitUSD, *c.stored);
        else
            stores.store.remove(SettingsKey::ownKeyLimitUSD);
        make();
        auto* limit = shown<QComboBox>("ui.ownkey.limit");
        ASSERT_NE(limit, nullptr);
        ASSERT_EQ(limit->count(), 5);
        const std::vector<double> offered{1, 2, 5, 10, 20};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(limit->itemData(i).toDouble(), offered[static_cast<std::size_t>(i)]);
            EXPECT_EQ(limit->itemText(i), ownKeyAmountText(offered[static_cast<std::size_t>(i)]));
        }
        EXPECT_EQ(limit->currentData().toDouble(), c.selected);
    }
    // Picking an amount stores it.
    auto* limit = shown<QComboBox>("ui.ownkey.limit");
    limit->setCurrentIndex(4);
    Q_EMIT limit->activated(4);
    EXPECT_EQ(stores.settings().limitUSD(), 20.0);
}

}  // namespace
