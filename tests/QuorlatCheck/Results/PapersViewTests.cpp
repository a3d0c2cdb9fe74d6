// The papers tab: one row per cited key with its status, the sections they
// fall in, which rows offer a sibling link and a pick, and what a pick asks.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <fstream>

#include "CheckCore/Family/FamilyExchange.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/PapersView.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Session/Files/PaperSources.h"
#include "tests/QuorlatCheck/Results/ResultsFixtures.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

using namespace ResultsFixtures;
using CheckCore::CheckEvent;
using CheckCore::Issue;
using CheckCore::Verdict;
using Status = PaperRow::Status;
using FamilyKind = FamilyPaperState::Kind;

// This builds a bibliography entry. Title and libraryID stay empty unless they are given.
CheckCore::Reference reference(std::string key, std::optional<std::string> title = std::nullopt,
                               std::optional<std::string> libraryID = std::nullopt) {
    CheckCore::Reference made;
    made.key = std::move(key);
    made.title = std::move(title);
    made.libraryID = std::move(libraryID);
    return made;
}

// Eight claims cite seven keys. One stub PDF is stored as the pick for read, unreadable and
// shared. The bibliography has six entries, with nobib absent. Library links exist for P1 and P2.
// Picks and opened URLs are recorded for the checks.
struct PapersFixture {
    TestSupport::TempFolder folder{"papers-view"};
    std::unique_ptr<CheckRun> run;
    std::map<std::string, FamilyPaperState> family;
    std::vector<PapersPick> picks;
    std::vector<QUrl> opened;
    std::unique_ptr<PapersSections> view;

    // Claims citing: [read], [unreadable], [read, unreadable-elsewhere],
    // [missing], [file-link], [https-link], [nobib], [read twice].
    PapersFixture() {
        const auto picksFolder = folder.path() / "picks";
        auto sources = std::make_shared<PaperSources>(picksFolder, std::nullopt, std::nullopt, std::nullopt,
                                                      std::vector<std::filesystem::path>{}, nullptr);
        const auto pdf = folder.path() / "paper.pdf";
        // Only the PDF header is written. The pick store needs a file to exist, and nothing in
        // these tests requires the file to parse.
        std::ofstream(pdf) << "%PDF-1.4\n";
        // One file is stored under three keys, so all three have a PDF on disk.
        for (const char* key : {"read", "unreadable", "shared"}) sources->picked().store(pdf, key);

        CheckRun::Setup setup;
        auto& loaded = setup.parts.loaded;
        loaded.manuscript.claims = {
            claim("One.", {"read"}),     claim("Two.", {"unreadable"}),        claim("Three.", {"read", "shared"}),
            claim("Four.", {"missing"}), claim("Five.", {"filelink"}),         claim("Six.", {"weblink"}),
            claim("Seven.", {"nobib"}),  claim("Eight.", {"shared", "shared"})};
        // "missing" has no stored PDF. filelink and weblink carry library IDs but also have no
        // PDF. nobib is left out of this list.
        loaded.bibReferences = {reference("read", "A---B--C"),
                                reference("unreadable"),
                                reference("shared"),
                                reference("missing"),
                                reference("filelink", std::nullopt, "P1"),
                                reference("weblink", std::nullopt, "P2")};
        setup.parts.library = CheckCore::LibraryIndex(loaded.bibReferences, {});
        setup.parts.sources = sources;
        // Links are keyed by library ID: P1 maps to a file URL and P2 to an https URL.
        setup.family.links = {{"P1", "file:///etc/passwd"}, {"P2", "https://library.example/paper/2"}};
        run = std::make_unique<CheckRun>(std::move(setup));
        // Started announces all eight claims before any Ruled event.
        run->handle(CheckEvent::Started{8});
        const auto& claims = run->loaded().manuscript.claims;
        // Claim 1 cites only "unreadable", so its issue marks that key unreadable.
        run->handle(CheckEvent::Ruled{1, result(claims[1], Verdict::unverifiable, {Issue::unreadablePDF})});
        // Only single-work claims lend their issues to a key.
        run->handle(CheckEvent::Ruled{2, result(claims[2], Verdict::unverifiable, {Issue::unreadablePDF})});
        // Claim 7 lists "shared" twice, so it has two works. Like claim 2, it leaves "shared" with
        // the read status.
        run->handle(CheckEvent::Ruled{7, result(claims[7], Verdict::unverifiable, {Issue::unreadablePDF})});
        // The constructor takes the callback for opening URLs. Pick buttons report through
        // setOnPick instead.
        view = std::make_unique<PapersSections>([this](const QUrl& url) { opened.push_back(url); });
        view->setOnPick([this](const PapersPick& pick) { picks.push_back(pick); });
        // The lambda copies family at each call, so a test can change the map before refresh() and
        // see the change.
        view->setFamily([this] { return family; });
    }
    // Rows are recomputed from the run and the current family map on every call.
    std::vector<PaperRow> rows() const { return PaperRow::rows(*run, family); }
    QWidget* shown(const QString& name) const { return ResultsFixtures::shown(*view, name); }
};

// One row is expected per distinct key, in the order keys are first cited. "shared" appears once
// despite three citations, and "nobib" is listed as notInBibliography.
TEST(PapersView, RowsByKeyWithTheirStatus) {
    PapersFixture f;
    const auto rows = f.rows();
    std::vector<std::pair<std::string, Status>> got;
    for (const auto& row : rows) got.emplace_back(row.key, row.status);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, Status>>{{"read", Status::read},
                                                                {"unreadable", Status::unreadable},
                                                                {"shared", Status::read},
                                                                {"missing", Status::noPDF},
                                                                {"filelink", Status::noPDF},
                                                                {"weblink", Status::noPDF},
                                                                {"nobib", Status::notInBibliography}}));
    // The title's triple and double hyphens are expected back as an em dash and an en dash.
    EXPECT_EQ(rows[0].title, "A\u2014B\u2013C");
    // The file link stays on the row, even though the sections test expects no open button for it.
    EXPECT_EQ(rows[4].quorlatLink, "file:///etc/passwd");
    // nobib has no bibliography entry, so its row has no title.
    EXPECT_EQ(rows[6].title, std::nullopt);
}

TEST(PapersView, SectionsButtonsAndValues) {
    PapersFixture f;
    f.view->refresh(f.run.get());
    auto* missing = f.view->findChild<ResultSection*>("ui.papers.section.missing");
    auto* read = f.view->findChild<ResultSection*>("ui.papers.section.read");
    // The missing section counts five rows: unreadable, missing, filelink, weblink and nobib. The
    // read section counts two: read and shared.
    EXPECT_EQ(missing->header()->text().toStdString(), localizedFormat("papers.section.missing", {std::int64_t{5}}));
    EXPECT_EQ(read->header()->text().toStdString(), localizedFormat("papers.section.read", {std::int64_t{2}}));
    // The "none" notice is hidden whenever any key is cited.
    EXPECT_EQ(f.shown("ui.papers.none"), nullptr);
    struct Case {
        const char* key;
        const char* value;
        bool pick;
        bool open;
    };
    // Each row checks the status value property, whether a pick button shows, and whether an open
    // button shows. Only weblink, whose link is https, gets an open button. read and nobib offer
    // no pick.
    for (const Case& c : {Case{"read", "read", false, false}, Case{"unreadable", "unreadable", true, false},
                          Case{"missing", "noPDF", true, false}, Case{"filelink", "noPDF", true, false},
                          Case{"weblink", "noPDF", true, true}, Case{"nobib", "notInBibliography", false, false}}) {
        SCOPED_TRACE(c.key);
        const QString key = c.key;
        auto* status = f.shown("ui.papers.status." + key);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->property("value").toString().toStdString(), c.value);
        EXPECT_EQ(f.shown("ui.papers.pick." + key) != nullptr, c.pick);
        EXPECT_EQ(f.shown("ui.papers.open_quorlat." + key) != nullptr, c.open);
    }
    // Both the pick click and the folder click land in picks, in click order. The open click goes
    // only to the URL callback.
    static_cast<QPushButton*>(f.shown("ui.papers.pick.missing"))->click();
    static_cast<QPushButton*>(f.shown("ui.papers.add_folder"))->click();
    static_cast<QPushButton*>(f.shown("ui.papers.open_quorlat.weblink"))->click();
    EXPECT_EQ(f.picks, (std::vector<PapersPick>{PapersPick::pdf("missing"), PapersPick::folder()}));
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0].toString().toStdString(), "https://library.example/paper/2");
}

// For each family kind, only notOnDevice and noPDF show weblink's open button, while the pick
// button always stays. The family line's value names the kind. A read row shows no family line
// even when it has a state.
TEST(PapersView, FamilyStatesDecideTheSiblingButton) {
    struct Case {
        FamilyKind kind;
        bool open;
    };
    for (const Case& c :
         {Case{FamilyKind::pending, false}, Case{FamilyKind::notOnDevice, true}, Case{FamilyKind::noPDF, true},
          Case{FamilyKind::received, false}, Case{FamilyKind::notInLibrary, false}}) {
        SCOPED_TRACE(caseName(c.kind));
        // A fresh fixture for each case starts with an empty family map.
        PapersFixture f;
        f.family["weblink"] = FamilyPaperState{c.kind, "ferrowin"};
        f.family["read"] = FamilyPaperState{c.kind, "ferrowin"};
        // refresh() builds the rows from the family map set just above.
        f.view->refresh(f.run.get());
        EXPECT_EQ(f.shown("ui.papers.open_quorlat.weblink") != nullptr, c.open);
        EXPECT_NE(f.shown("ui.papers.pick.weblink"), nullptr);
        auto* line = f.shown("ui.papers.family.weblink");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->property("value").toString().toStdString(), caseName(c.kind));
        EXPECT_EQ(f.shown("ui.papers.family.read"), nullptr) << "a read row has no family line";
    }
}

TEST(PapersView, OnlySiblingSchemesAndHttpsOpen) {
    const std::string sibling = CheckCore::FamilyExchange::ferrowin().scheme + "://item/1";
    EXPECT_TRUE(siblingLink(sibling));
    EXPECT_TRUE(siblingLink("https://library.example/x"));
    for (const char* refused : {"file:///etc/passwd", "http://library.example/x", "javascript:alert(1)",
                                "smb://host/share", "no scheme", "https://"})
        EXPECT_FALSE(siblingLink(refused)) << refused;
}

// With no claims, only the notice and the add-folder button show. findChild is used to confirm the
// sections are not created at all, rather than merely hidden.
TEST(PapersView, NoCitationsShowOnlyTheNoticeAndTheFolder) {
    auto run = fakeRun({});
    PapersSections view([](const QUrl&) {});
    view.refresh(run.get());
    EXPECT_NE(shown(view, "ui.papers.none"), nullptr);
    EXPECT_NE(shown(view, "ui.papers.add_folder"), nullptr);
    EXPECT_EQ(view.findChild<QWidget*>("ui.papers.section.missing"), nullptr);
    EXPECT_EQ(view.findChild<QWidget*>("ui.papers.section.read"), nullptr);
}

}  // namespace
}  // namespace QuorlatCheck
