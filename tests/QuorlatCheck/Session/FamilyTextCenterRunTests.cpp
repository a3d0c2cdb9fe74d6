// The family text center against real check runs: the missing papers of
// TeX Live's acmart sample (keys outside the bibliography, a picked PDF, a
// PDF in a papers folder, a key cited twice), and a sibling handing over a
// real PDF's text, which the open manuscript's next check reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "CheckCore/Family/FamilyPaperText.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/Session/FamilyTextCenter.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "tests/QuorlatCheck/FamilyTexts/FakeSibling.h"
#include "tests/QuorlatCheck/Session/SessionFakes.h"
#include "tests/Support/Files.h"
#include "tests/Support/Gunzip.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using TestFakes::processUntil;

const fs::path acmartSamples = "/usr/share/doc/texlive-doc/latex/acmart/samples";
const fs::path zooPaper = "/usr/lib/R/site-library/zoo/doc/zoo.pdf";

class CenterRunTest : public ::testing::Test {
protected:
    TestSupport::TempFolder folder{"family-center-run"};
    SettingsStore settings{folder / "settings.json"};
    fs::path family = folder / "family";
    std::set<std::string> handlers;
    std::shared_ptr<FamilyTextCenter> center;
    std::vector<std::string> opened;
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");

    void SetUp() override {
        if (!fs::exists(acmartSamples / "sample-sigconf.tex.gz"))
            GTEST_SKIP() << "TeX Live's acmart samples are missing";
        if (!fs::exists(zooPaper)) GTEST_SKIP() << "r-cran-zoo is not installed";
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((folder / "data").string()));
        registerDefaultSettings(settings);
        settings.set(SettingsKey::lookUpOnline, false);
        settings.set(SettingsKey::useModel, false);
        fs::create_directories(family);
        FamilyTextCenter::Platform platform;
        platform.familyFolder = [this] { return std::optional<fs::path>(family); };
        platform.canOpen = [this](const std::string& scheme) { return handlers.count(scheme) > 0; };
        center = std::make_shared<FamilyTextCenter>(std::make_shared<FamilyTextShelf>(folder / "shelf"), platform);
    }
    void TearDown() override {
        if (dataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
    }

    // acmart's sigconf sample with one more sentence citing a key that is
    // not in its bibliography.
    ManuscriptSource acmart() {
        const fs::path target = folder / "acmart";
        fs::create_directories(target);
        for (const auto& [from, to] : {std::pair{"sample-sigconf.tex.gz", "sample-sigconf.tex"},
                                       std::pair{"sample-base.bib.gz", "sample-base.bib"}}) {
            std::ofstream(target / to, std::ios::binary | std::ios::trunc)
                << TestSupport::gunzip(TestSupport::readFile(acmartSamples / from));
        }
        std::string tex = TestSupport::readFile(target / "sample-sigconf.tex");
        const auto end = tex.rfind("\\end{document}");
        tex.insert(end, "Nobody has described this dataset before \\cite{NoSuchKey2099}.\n\n");
        std::ofstream(target / "sample-sigconf.tex", std::ios::binary | std::ios::trunc) << tex;
        // As the application opens the two files.
        return AppModel::detectSource({target / "sample-sigconf.tex", target / "sample-base.bib"}).source;
    }

    std::unique_ptr<ManuscriptSession> open(const ManuscriptSource& source) {
        auto services = standardSessionServices({}, {}, family, center);
        services.settings = &settings;
        services.engines.physicalMemory = 8'000'000'000ULL;
        services.openURL = [this](const std::string& url) { opened.push_back(url); };
        RecentManuscript recent;
        recent.openedAs = RecentManuscript::OpenedAs::files;
        recent.name = "sample-sigconf.tex";
        return std::make_unique<ManuscriptSession>(recent, source, services);
    }

    // Waits until a run other than `before` has ended.
    static bool nextRunEnded(ManuscriptSession& session, const CheckRun* before = nullptr) {
        return processUntil([&] { return session.run() && session.run() != before && session.run()->ended(); });
    }
    static void refresh(ManuscriptSession& session) {
        bool done = false;
        session.scheduleFamilyRefresh([&] { done = true; });
        ASSERT_TRUE(processUntil([&] { return done; }));
    }
};

TEST_F(CenterRunTest, MissingPapersLeaveOutUnknownKeysAndLocalPDFsAndListEachKeyOnceInCitationOrder) {
    const ManuscriptSource source = acmart();
    auto session = open(source);
    session->load();
    ASSERT_TRUE(nextRunEnded(*session));

    // A picked PDF for one key, a papers folder holding another's.
    const CheckRun* before = session->run();
    session->pickPDF(zooPaper, "Abril07");
    ASSERT_TRUE(nextRunEnded(*session, before));
    const fs::path papers = folder / "papers";
    fs::create_directories(papers);
    fs::copy_file(zooPaper, papers / "Cohen07.pdf");
    before = session->run();
    session->addPaperFolder(papers);
    ASSERT_TRUE(nextRunEnded(*session, before));

    const auto missing = center->missingPapers(*session->run());
    std::vector<std::string> keys;
    for (const auto& [key, reference] : missing) {
        keys.push_back(key);
        EXPECT_TRUE(reference.title) << key;
    }
    for (const char* absent : {"NoSuchKey2099", "Abril07", "Cohen07"})
        EXPECT_EQ(std::count(keys.begin(), keys.end(), absent), 0) << absent;
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Thornburg01"), 1) << "cited twice, listed once";
    // In the order of first citation: the manuscript's keys less those three.
    std::vector<std::string> expected;
    for (const auto& key : session->run()->loaded().manuscript.citedKeys())
        if (key != "NoSuchKey2099" && key != "Abril07" && key != "Cohen07") expected.push_back(key);
    EXPECT_EQ(keys, expected);
    ASSERT_GE(keys.size(), 20u) << ::testing::PrintToString(keys) << " of "
                                << ::testing::PrintToString(session->run()->loaded().manuscript.citedKeys());
    EXPECT_EQ(keys.front(), "Lamport:LaTeX");
}

// The whole road: the open manuscript asks the installed sibling, the
// sibling answers with the text of a real PDF, its reply refreshes the
// session, the arrived text rechecks the claims and then serves as the
// paper's text.
TEST_F(CenterRunTest, ARealPDFHandedOverByASiblingServesTheNextCheck) {
    handlers = {"quorlat-ferrowin"};
    const ManuscriptSource source = acmart();
    auto session = open(source);
    session->load();
    ASSERT_TRUE(nextRunEnded(*session));
    refresh(*session);
    const FamilyTextProgress& progress = session->family();
    EXPECT_EQ(progress.availability, FamilyTextExchange::Availability::on);
    // Papers with a DOI can be asked for; one request names them.
    ASSERT_FALSE(progress.askable.empty());
    const auto requests = FamilyTextFolder::inFamilyFolder(family).requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    ASSERT_EQ(progress.toWake.size(), 1u);
    EXPECT_EQ(progress.toWake[0].request, request.id);

    // The fetch wakes the sibling once.
    session->startFamilyChain();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "quorlat-ferrowin://check-text?request=" + request.id);
    EXPECT_EQ(session->family().calling, "ferrowin");

    // The sibling hands over zoo.pdf's text for the first paper it was
    // asked for, as a paper-text file of its own.
    const auto& item = request.papers.at(0);
    std::string key;
    for (const auto& cited : session->run()->loaded().manuscript.citedKeys()) {
        const auto reference = session->run()->library().reference(CheckCore::CitedWork{cited, {}, {}});
        if (reference && reference->doi && item.doi && *reference->doi == *item.doi) {
            key = cited;
            break;
        }
    }
    ASSERT_FALSE(key.empty()) << "the request names a cited paper";
    const CheckCore::PaperText text = CheckCore::PDFKitText::paperText(zooPaper.string(), 150, false);
    ASSERT_GT(text.paragraphs.size(), 10u);
    std::vector<CheckCore::FamilyPaperText::Block> blocks;
    for (const auto& paragraph : text.paragraphs)
        if (!paragraph.text.empty())
            blocks.push_back(CheckCore::FamilyPaperText::Block::make(
                "b" + std::to_string(blocks.size()), "paragraph", paragraph.text,
                {std::max<std::int64_t>(1, paragraph.page)}, static_cast<std::int64_t>(blocks.size()), {}));
    const CheckCore::FamilyRef ref{"ferrowin", "lib", "ZOO"};
    const std::string sha1(40, 'a');
    const FamilyTextFolder exchange = FamilyTextFolder::inFamilyFolder(family);
    FamilyTesting::writeFile(exchange.editionFolder("ferrowin") / "texts/zoo.json",
                             CheckCore::FamilyPaperText(ref, item.doi, "zoo", sha1, text.pageCount,
                                                        CheckCore::FamilyDate::now(), std::nullopt, blocks)
                                 .encoded());
    std::vector<CheckCore::FamilyTextAnswer::Item> items;
    for (std::size_t i = 0; i < request.papers.size(); ++i)
        items.push_back(i == 0 ? CheckCore::FamilyTextAnswer::Item{0, ref, item.doi,
                                                                   CheckCore::FamilyTextAnswer::Status::ready,
                                                                   "texts/zoo.json", sha1}
                               : FamilyTesting::FakeSibling::status(static_cast<std::int64_t>(i),
                                                                    CheckCore::FamilyTextAnswer::Status::notInLibrary));
    FamilyTesting::FakeSibling(exchange, "ferrowin").answer(request.id, true, items, CheckCore::FamilyDate::now());

    // Its reply: the session refreshes, sees the text arrive and checks again.
    // (The shelf dates its texts in whole seconds: the reply comes in a
    // later second than the run's start, as any real sibling's does.)
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const CheckRun* before = session->run();
    session->clearFamilyCalling();
    refresh(*session);
    EXPECT_EQ(session->family().states.at(key).kind, FamilyPaperState::Kind::received);
    EXPECT_EQ(session->family().arrived, (std::set<std::string>{key}));
    ASSERT_TRUE(nextRunEnded(*session, before));
    session->wakeNextFamilyApp();
    EXPECT_EQ(opened.size(), 1u) << "no sibling is left to wake";
    EXPECT_FALSE(session->family().calling);

    // The paper's text now comes from the shelf.
    const auto reference = session->run()->library().reference(CheckCore::CitedWork{key, {}, {}});
    ASSERT_TRUE(reference);
    const auto served = session->run()->sources()->text(*reference);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->paragraphs.size(), blocks.size());
}

}  // namespace
}  // namespace QuorlatCheck
