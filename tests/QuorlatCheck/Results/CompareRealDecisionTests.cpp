// A real decision on a real manuscript: TeX Live's acmart sigconf sample,
// opened with its bibliography, one cited paper given a PDF (acmart's own
// guide), and the first sentence citing it accepted with a note on the
// compare screen; the trail beside the manuscript then holds the decision.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "tests/QuorlatCheck/Results/CompareFixtures.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using namespace ResultsFixtures;
using Status = CheckCore::Trail::UserDecision::Status;

const fs::path acmart = "/usr/share/texlive/texmf-dist/doc/latex/acmart";

std::optional<CheckCore::Trail> readTrail(const fs::path& url) {
    std::ifstream file(url);
    if (!file) return std::nullopt;
    std::stringstream bytes;
    bytes << file.rdbuf();
    try {
        return CheckCore::Trail::decode(bytes.str());
    } catch (...) {
        return std::nullopt;
    }
}

TEST(CompareRealDecision, AcceptingAnAcmartClaimWritesTheDecisionIntoTheTrailBesideIt) {
    if (!fs::exists(acmart / "samples" / "sample-sigconf.tex.gz") || !fs::exists(acmart / "acmguide.pdf"))
        GTEST_SKIP() << "TeX Live's acmart samples are missing";
    TestSupport::TempFolder folder("compare-real");
    SettingsStore settings{folder.path() / "settings.json"};
    RecentStore recents{RecentStore::Places{
        folder.path() / "recents.json", [&](const UUID& id) { return folder.path() / "work" / id.uuidString() / ""; }}};
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((folder.path() / "data").string()));
    registerDefaultSettings(settings);
    settings.set(SettingsKey::useModel, false);
    settings.set(SettingsKey::lookUpOnline, false);
    settings.set(SettingsKey::welcomeSeen, true);
    ManuscriptSession::Services sessionServices =
        standardSessionServices(JudgeEngines{}, {}, folder.path() / "data" / "family", nullptr);
    sessionServices.settings = &settings;
    AppModel::Services services;
    services.makeSession = ManuscriptSession::maker([sessionServices] { return sessionServices; });
    services.recents = &recents;
    services.settings = &settings;
    services.workFolder = [&](const UUID& id) { return folder.path() / "work" / id.uuidString() / ""; };
    auto model = std::make_unique<AppModel>(std::move(services));
    auto view = std::make_unique<CompareView>(*model, CompareView::Services{});
    view->resize(1100, 900);
    view->show();
    QObject::connect(model.get(), &AppModel::sessionChanged, view.get(), [&] { view->showSession(); });

    // The sample and its bibliography, unpacked as a user has them.
    const fs::path target = folder.path() / "acmart";
    fs::create_directories(target);
    for (const auto& [from, to] : {std::pair{"sample-sigconf.tex.gz", "sample-sigconf.tex"},
                                   std::pair{"sample-base.bib.gz", "sample-base.bib"}}) {
        QProcess gzip;
        gzip.setStandardOutputFile(QString::fromStdString((target / to).string()));
        gzip.start("gzip", {"-dc", QString::fromStdString((acmart / "samples" / from).string())});
        ASSERT_TRUE(gzip.waitForFinished(30000));
    }
    const fs::path tex = target / "sample-sigconf.tex";
    model->open({tex, target / "sample-base.bib"});
    const auto session = [&] { return dynamic_cast<ManuscriptSession*>(model->session().get()); };
    const auto ended = [&] { return session() && session()->run() && session()->run()->ended(); };
    ASSERT_TRUE(waitUntil(ended));
    const auto claims = session()->run()->loaded().manuscript.claims;
    ASSERT_FALSE(claims.empty());
    const std::size_t index = 0;
    const std::string key = claims[index].keys().front();

    // A PDF for the first claim's paper: the check runs again and reads it.
    CheckRun* before = session()->run();
    session()->pickPDF(acmart / "acmguide.pdf", key);
    ASSERT_TRUE(waitUntil([&] { return session()->run() != before && ended(); }));
    CheckRun* run = session()->run();
    ASSERT_TRUE(run->results()[index]);
    ASSERT_NE(run->bucket(index), ClaimBucket::unverifiable) << "the picked PDF was read";

    model->setPath({Route::manuscript(), Route::compare(static_cast<int>(index))});
    auto* note = shown<QLineEdit>(*view, "ui.compare.note");
    ASSERT_NE(note, nullptr);
    QTest::keyClicks(note, "Checked against the guide.");
    auto* accept = shown<QPushButton>(*view, "ui.compare.accept");
    ASSERT_NE(accept, nullptr);
    accept->click();
    EXPECT_NE(shown(*view, "ui.compare.decision"), nullptr);

    // The trail beside the manuscript holds the decision.
    const fs::path trail = run->trailURL();
    EXPECT_EQ(trail.parent_path(), target);
    const std::string hash = CheckRun::claimHash(claims[index]);
    const auto decided = [&] {
        const auto read = readTrail(trail);
        if (!read) return false;
        for (const auto& check : read->checks)
            if (check.claimHash == hash && check.userDecision.status == Status::accepted &&
                check.userDecision.note == "Checked against the guide.")
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(decided, 20000)) << trail;

    view.reset();
    model.reset();
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
}

}  // namespace
}  // namespace QuorlatCheck
