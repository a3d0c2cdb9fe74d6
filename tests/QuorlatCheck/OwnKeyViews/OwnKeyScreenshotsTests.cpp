// Pictures of the own-key views for review, light and dark, English and
// Arabic (right to left): build/test-artifacts/ownkey/<view>.<theme>.<language>.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include <filesystem>

#include "OwnKeyViewsFixture.h"
#include "QuorlatCheck/Language/AppLanguage.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyConsentSheet.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyReportView.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyRunViews.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeySettingsSection.h"
#include "QuorlatCheck/Shell/AppearancePalettes.h"

using namespace QuorlatCheck;
using namespace OwnKeyViewsTest;
namespace fs = std::filesystem;

namespace {

struct Look {
    const char* theme;
    const char* language;
};

void applyLook(const Look& look) {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(std::string(look.theme) == "dark" ? darkPalette()
                                                               : QApplication::style()->standardPalette());
    const bool arabic = std::string(look.language) == "ar";
    QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    UILanguage::replace(UILanguage::State::make(arabic ? AppLanguage::Case::ar : AppLanguage::Case::en, false, {}));
}

void picture(QWidget& widget, const std::string& name, const Look& look) {
    const fs::path folder = fs::path(QUORLAT_BINARY_DIR) / "test-artifacts" / "ownkey";
    fs::create_directories(folder);
    const QString file =
        QString::fromStdString((folder / (name + "." + look.theme + "." + look.language + ".png")).string());
    QApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
}

CheckCore::OwnKeyQuote sampleQuote() {
    CheckCore::OwnKeyQuote quote;
    quote.modelName = "Claude Opus 5.5";
    quote.estimate.usd = 0.42;
    quote.estimate.upperUSD = 0.61;
    quote.sentences = 12;
    quote.papers = 3;
    quote.reused = 2;
    quote.worstCase["sha256:0"] = 0.09;
    quote.limitUSD = 5;
    return quote;
}

TEST(OwnKeyScreenshots, EveryViewInEveryLook) {
    for (const Look& look : {Look{"light", "en"}, Look{"dark", "en"}, Look{"light", "ar"}, Look{"dark", "ar"}}) {
        SCOPED_TRACE(std::string(look.theme) + "." + look.language);
        applyLook(look);
        KeyService service;
        {
            Stores stores;
            OwnKeySettingsSection section(new OwnKeySetupModel(stores.settings(), testerAt(service), true),
                                          [](const QUrl&) {});
            section.resize(560, section.sizeHint().height());
            section.show();
            picture(section, "section-empty", look);
        }
        {
            Stores stores;
            stores.storeKey(wellShapedKey);
            OwnKeySettingsSection section(new OwnKeySetupModel(stores.settings(), testerAt(service), true),
                                          [](const QUrl&) {});
            section.resize(560, 700);
            section.show();
            section.model().test();
            ASSERT_TRUE(
                waitFor([&] { return section.model().testState().kind == OwnKeySetupModel::TestState::Kind::done; }));
            section.resize(560, section.sizeHint().height());
            picture(section, "section-tested", look);
        }
        {
            QWidget parent;
            parent.show();
            OwnKeyConsentSheet sheet(
                OwnKeyProvider::anthropic().name, [] {}, &parent);
            sheet.show();
            sheet.resize(sheet.sizeHint());
            picture(sheet, "consent", look);
            sheet.reject();
        }
        {
            OwnKeyConfirmCard card({}, {});
            card.setQuote(sampleQuote());
            card.show();
            const auto fit = [&card](int width) {
                card.resize(width, 10);
                QApplication::processEvents();
                card.resize(width, card.layout()->totalHeightForWidth(width));
                QApplication::processEvents();
            };
            fit(620);
            picture(card, "card-row", look);
            fit(std::max(card.sendButton().sizeHint().width(), card.deviceButton().sizeHint().width()) + 60);
            picture(card, "card-column", look);
        }
        {
            OwnKeyReportView report([] {});
            CheckCore::OwnKeyRunGate::Report gate;
            gate.answered = 9;
            gate.spentUSD = 0.31;
            gate.failures[CheckCore::OwnKeyFailure::overloaded] = 2;
            gate.stoppedBy = CheckCore::OwnKeyFailure::overloaded;
            gate.skippedAfterStop = 1;
            gate.skippedByLimit = 1;
            gate.capUSD = 0.7;
            report.setInputs({gate, false, 2, 13, "Claude Opus 5.5"});
            report.resize(560, 10);
            report.show();
            report.resize(560, report.sizeHint().height());
            picture(report, "report", look);
        }
    }
    applyLook({"light", "en"});
}

}  // namespace
