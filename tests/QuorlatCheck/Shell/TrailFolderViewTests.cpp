// The trail-folder card, footer and alert offscreen, found by their object
// names, over real sessions whose files behave as a sandboxed desktop's: the
// sample shows neither; a zip whose trail lives in the application shows the
// card once; keeping, the link back, a read-only folder, choosing a wrong
// folder and choosing again, a move that merges. Screenshots go to
// build/test-artifacts/trail/.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdlib>

#include "QuorlatCheck/App/Bookmarks.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Shell/AppearancePalettes.h"
#include "QuorlatCheck/Shell/TrailFolderAlert.h"
#include "QuorlatCheck/Shell/TrailFolderOffer.h"
#include "QuorlatCheck/Shell/TrailFooter.h"
#include "tests/QuorlatCheck/Session/SandboxedFiles.h"
#include "tests/QuorlatCheck/Session/SessionFakes.h"
#include "tests/QuorlatCheck/Session/SessionFilesTest.h"
#include "tests/Support/Files.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using Notice = ManuscriptSession::TrailFolderNotice;
using TestFakes::processUntil;
using TestFakes::SandboxedFiles;

// The three views as the manuscript screen holds them, over one session.
struct Host {
    QWidget widget;
    std::vector<fs::path> startedIn;             // where each folder dialog started
    std::vector<std::optional<fs::path>> picks;  // what the dialogs give, in order
    TrailFolderOffer* offer = nullptr;
    TrailFooter* footer = nullptr;
    TrailFolderAlert* alert = nullptr;

    Host() {
        FolderChooser chooser = [this](QWidget*, const fs::path& start) -> std::optional<fs::path> {
            startedIn.push_back(start);
            if (picks.empty()) return std::nullopt;
            auto pick = picks.front();
            picks.erase(picks.begin());
            return pick;
        };
        auto* layout = new QVBoxLayout(&widget);
        offer = new TrailFolderOffer(chooser, &widget);
        footer = new TrailFooter(&widget);
        layout->addWidget(offer);
        layout->addWidget(footer);
        layout->addStretch();
        alert = new TrailFolderAlert(&widget, chooser);
        widget.resize(560, 260);
    }
    void follow(ManuscriptSession* session) {
        offer->setSession(session);
        footer->setSession(session);
        alert->setSession(session);
    }
    template <typename T = QWidget>
    T* find(const char* name) const {
        return widget.findChild<T*>(name);
    }
    bool shown(const QWidget* child) const { return child && child->isVisibleTo(&widget) && !child->isHidden(); }
};

class TrailViewTest : public TestFakes::SessionFilesTest {
protected:
    // A loaded session whose first run has ended.
    std::unique_ptr<ManuscriptSession> open(const RecentManuscript& recent, const ManuscriptSource& source,
                                            bool readOnlyVolume = false) {
        auto services = standardSessionServices({}, {}, std::nullopt, nullptr);
        services.files = std::make_shared<SandboxedFiles>(services.files, false, readOnlyVolume);
        services.settings = &settings;
        auto session = std::make_unique<ManuscriptSession>(recent, source, services);
        session->load();
        EXPECT_TRUE(processUntil([&] { return session->run() && session->run()->ended(); }));
        return session;
    }

    // A zip manuscript whose archive lies in `place`.
    std::pair<RecentManuscript, ManuscriptSource> zip(const fs::path& place) {
        auto source = copySample(place / "unpacked");
        TestSupport::writeFile(place / "paper.zip", "PK");
        RecentManuscript recent;
        recent.openedAs = RecentManuscript::OpenedAs::zip;
        recent.bookmarks.push_back(*makeBookmark(place / "paper.zip"));
        return {recent, source};
    }
};

// The application's light or dark palette, left to right or right to left.
void applyLook(QWidget& widget, bool dark, bool rightToLeft) {
    widget.setPalette(dark ? darkPalette() : lightPalette());
    widget.setAutoFillBackground(true);
    widget.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void saveShot(QWidget& widget, const std::string& name) {
    const fs::path dir = fs::path(QUORLAT_BINARY_DIR) / "test-artifacts" / "trail";
    fs::create_directories(dir);
    const QString file = QString::fromStdString((dir / (name + ".png")).string());
    EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
}

TEST_F(TrailViewTest, TheSampleShowsNeitherCardNorFooter) {
    RecentManuscript recent;
    recent.openedAs = RecentManuscript::OpenedAs::sample;
    auto session = open(recent, ManuscriptLoader::sampleSource());
    Host host;
    host.follow(session.get());
    host.widget.show();
    EXPECT_FALSE(host.shown(host.find("ui.trail.offer")));
    EXPECT_FALSE(host.shown(host.footer));
    EXPECT_EQ(TrailFooter::line(*session), TrailFooter::Line::none);
}

TEST_F(TrailViewTest, AZipTrailInTheApplicationShowsTheCardOnceThenKeepLinkAndCardAgain) {
    auto [recent, source] = zip(folder / "zip");
    auto session = open(recent, source);
    ASSERT_TRUE(session->recent().trailInApp);
    Host host;
    host.follow(session.get());
    host.widget.show();
    EXPECT_TRUE(host.shown(host.find("ui.trail.offer")));
    EXPECT_FALSE(host.shown(host.footer)) << "the footer is quiet while the card is up";
    EXPECT_EQ(session->recent().trailFolderOffered, true) << "shown once counts as offered";

    // Keep: the card goes and the footer links back to it.
    host.find<QPushButton>("ui.trail.keep")->click();
    EXPECT_FALSE(host.shown(host.find("ui.trail.offer")));
    auto* link = host.find<QLabel>("ui.manuscript.trail_in_app");
    ASSERT_TRUE(link);
    EXPECT_EQ(TrailFooter::line(*session), TrailFooter::Line::inApp);
    EXPECT_TRUE(host.shown(host.footer));
    Q_EMIT link->linkActivated("choose");
    EXPECT_TRUE(host.shown(host.find("ui.trail.offer")));
    EXPECT_FALSE(host.shown(host.footer));

    // Opened again: the offer was made, so only the link shows.
    auto again = open(session->recent(), source);
    Host second;
    second.follow(again.get());
    second.widget.show();
    EXPECT_FALSE(second.shown(second.find("ui.trail.offer")));
    EXPECT_EQ(TrailFooter::line(*again), TrailFooter::Line::inApp);
}

TEST_F(TrailViewTest, AReadOnlyFolderShowsTheReadOnlyLineAndNeverTheCard) {
    const auto source = copySample(folder / "readonly");
    RecentManuscript recent;
    recent.openedAs = RecentManuscript::OpenedAs::folder;
    auto session = open(recent, source, true);
    ASSERT_TRUE(session->recent().trailInApp);
    Host host;
    host.follow(session.get());
    host.widget.show();
    EXPECT_FALSE(host.shown(host.find("ui.trail.offer")));
    EXPECT_EQ(TrailFooter::line(*session), TrailFooter::Line::readOnly);
    bool readOnlyShown = false;
    for (auto* label : host.widget.findChildren<QLabel*>("ui.manuscript.trail_in_app"))
        if (host.shown(label) && label->text() == QString::fromStdString(localized("trailfolder.footer.read_only")))
            readOnlyShown = true;
    EXPECT_TRUE(readOnlyShown);
}

TEST_F(TrailViewTest, AWrongFolderAlertsWithChooseAgainAndAMergingMoveIsTold) {
    auto [recent, source] = zip(folder / "zip");
    auto session = open(recent, source);
    Host host;
    host.follow(session.get());
    host.widget.show();
    fs::create_directories(folder / "elsewhere");
    host.picks = {folder / "elsewhere", std::nullopt};
    host.find<QPushButton>("ui.trail.choose")->click();
    ASSERT_EQ(host.startedIn.size(), 1U);
    EXPECT_EQ(host.startedIn[0], folder / "zip") << "the dialog starts beside the archive";
    ASSERT_TRUE(processUntil([&] { return host.alert->box() != nullptr; }));
    QMessageBox* box = host.alert->box();
    EXPECT_EQ(box->informativeText().toStdString(),
              localizedFormat("trailfolder.error.not_containing", {std::string("paper.zip")}));
    auto* again = box->findChild<QPushButton*>("ui.trail.choose_again");
    ASSERT_TRUE(again);
    again->click();
    EXPECT_FALSE(session->trailFolderNotice()) << "choosing again clears the notice";
    EXPECT_EQ(host.startedIn.size(), 2U) << "and opens the dialog again";
    EXPECT_TRUE(host.shown(host.find("ui.trail.offer")));

    // A trail already beside the archive: merged, and the footer says so.
    const fs::path beside = folder / "zip" / "paper.zip.quorlat-check.json";
    fs::copy_file(session->run()->trailURL(), beside);
    host.picks = {folder / "zip"};
    host.find<QPushButton>("ui.trail.choose")->click();
    ASSERT_TRUE(processUntil([&] { return session->trailMoved().has_value(); }));
    EXPECT_EQ(*session->trailMoved(), TrailMove::Outcome::merged);
    EXPECT_FALSE(host.shown(host.find("ui.trail.offer")));
    auto* told = host.find<QLabel>("ui.manuscript.trail_beside");
    ASSERT_TRUE(host.shown(told));
    EXPECT_EQ(told->text().toStdString(),
              localizedFormat("trailfolder.beside", {std::string("paper.zip.quorlat-check.json")}) + " " +
                  localized("trailfolder.merged"));
}

TEST_F(TrailViewTest, AFileBesideThatIsNoTrailAlertsWithOnlyTheConfirmation) {
    auto [recent, source] = zip(folder / "zip");
    auto session = open(recent, source);
    Host host;
    host.follow(session.get());
    host.widget.show();
    TestSupport::writeFile(folder / "zip" / "paper.zip.quorlat-check.json", "not a trail");
    host.picks = {folder / "zip"};
    host.find<QPushButton>("ui.trail.choose")->click();
    ASSERT_TRUE(processUntil([&] { return host.alert->box() != nullptr; }));
    EXPECT_EQ(*session->trailFolderNotice(), (Notice{Notice::Kind::besideUnreadable, {}}));
    EXPECT_FALSE(host.alert->box()->findChild<QPushButton*>("ui.trail.choose_again"));
    host.alert->box()->findChild<QPushButton*>("ui.trail.alert_ok")->click();
    EXPECT_FALSE(session->trailFolderNotice());
    EXPECT_EQ(TestSupport::readFile(folder / "zip" / "paper.zip.quorlat-check.json"), "not a trail");

    // Which notices offer to choose again.
    for (const auto& [kind, offers] :
         std::vector<std::pair<Notice::Kind, bool>>{{Notice::Kind::notContaining, true},
                                                    {Notice::Kind::unwritable, true},
                                                    {Notice::Kind::besideUnreadable, false},
                                                    {Notice::Kind::writeFailed, false}}) {
        EXPECT_EQ(TrailFolderAlert::offersChooseAgain(Notice{kind, "x"}), offers);
    }
}

TEST_F(TrailViewTest, Screenshots) {
    auto [recent, source] = zip(folder / "zip");
    for (const bool dark : {false, true}) {
        for (const bool arabic : {false, true}) {
            const std::string look = std::string(dark ? "dark" : "light") + "." + (arabic ? "ar" : "en");
            // The views read their texts when made: the language first.
            UILanguage::replace(
                UILanguage::State::make(arabic ? AppLanguage::Case::ar : AppLanguage::Case::en, false, {}));
            auto session = open(recent, source);
            Host host;
            applyLook(host.widget, dark, arabic);
            host.follow(session.get());
            host.widget.show();
            saveShot(*host.offer, "card." + look);
            host.find<QPushButton>("ui.trail.keep")->click();
            saveShot(*host.footer, "footer." + look);
            fs::create_directories(folder / "elsewhere");
            session->useTrailFolder(folder / "elsewhere");
            ASSERT_TRUE(processUntil([&] { return host.alert->box() != nullptr; }));
            QMessageBox* box = host.alert->box();
            box->setPalette(host.widget.palette());
            box->setLayoutDirection(host.widget.layoutDirection());
            saveShot(*box, "alert." + look);
            box->close();
            recent = session->recent();
            recent.trailFolderOffered.reset();
        }
    }
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
}

}  // namespace
}  // namespace QuorlatCheck
