// The papers list's views of the sibling applications, offscreen: when the
// section shows, its counts, the calling row against the fetch button, the
// rechecked note, the fetch action over a session, each state line's text,
// symbol and colour, and screenshots in light and dark, English and Arabic.

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Language/AppLanguage.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Results/FamilyStateLine.h"
#include "QuorlatCheck/Results/FamilyTextSection.h"
#include "QuorlatCheck/Results/Symbols.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Shell/AppearancePalettes.h"
#include "QuorlatCheck/Shell/QtTranslations.h"
#include "tests/QuorlatCheck/Results/ResultsFixtures.h"
#include "tests/QuorlatCheck/Session/SessionFakes.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using namespace ResultsFixtures;
using CheckCore::FamilyExchange;
using Availability = FamilyTextExchange::Availability;
using Kind = FamilyPaperState::Kind;
using WakeTarget = FamilyTextPlan::WakeTarget;

FamilyTextProgress progress(Availability availability, std::set<std::string> askable,
                            std::map<std::string, FamilyPaperState> states = {}) {
    FamilyTextProgress made;
    made.availability = availability;
    made.askable = std::move(askable);
    made.states = std::move(states);
    return made;
}

QWidget* part(FamilyTextSection& section, const char* name) { return shown(section, name); }

TEST(FamilyTextSection, ShowsOnlyWhenSiblingsCanBeAskedForSomething) {
    const std::map<std::string, FamilyPaperState> states{{"a", {Kind::asked, std::nullopt}}};
    struct Case {
        const char* name;
        FamilyTextProgress progress;
        bool shows;
    };
    const Case cases[] = {
        {"unavailable", progress(Availability::unavailable, {"a"}, states), false},
        {"no sibling", progress(Availability::noQuorlat, {"a"}, states), false},
        {"nothing askable, states present", progress(Availability::on, {}, states), false},
        {"askable", progress(Availability::on, {"a"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyTextSection section;
        section.showProgress(c.progress);
        EXPECT_EQ(section.isHidden(), !c.shows);
        EXPECT_EQ(FamilyTextSection::shows(c.progress), c.shows);
    }
}

TEST(FamilyTextSection, CountsReceivedWaitingAndOthersNeverBelowZero) {
    struct Case {
        const char* name;
        std::set<std::string> askable;
        std::map<std::string, FamilyPaperState> states;
        FamilyTextSection::Counts counts;
    };
    const Case cases[] = {
        {"mixed",
         {"a", "b", "c", "d", "e"},
         {{"a", {Kind::received, "ferrowin"}},
          {"b", {Kind::pending, "lumsey"}},
          {"c", {Kind::asked, std::nullopt}},
          {"d", {Kind::noPDF, "ferrowin"}}},
         {1, 2, 2}},
        {"more states than askable keys",
         {"a"},
         {{"a", {Kind::received, "ferrowin"}}, {"x", {Kind::pending, "lumsey"}}, {"y", {Kind::asked, std::nullopt}}},
         {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FamilyTextProgress p = progress(Availability::on, c.askable, c.states);
        EXPECT_EQ(FamilyTextSection::counts(p), c.counts);
        FamilyTextSection section;
        section.showProgress(p);
        auto* counts = section.findChild<QLabel*>("ui.papers.family.counts");
        ASSERT_NE(counts, nullptr);
        EXPECT_EQ(counts->text().toStdString(),
                  localizedFormat("family.papers.counts", {c.counts.received, c.counts.waiting, c.counts.others}));
        EXPECT_EQ(counts->property("others").toLongLong(), c.counts.others);
        EXPECT_EQ(counts->textFormat(), Qt::PlainText);
    }
}

TEST(FamilyTextSection, CallingWinsOverTheFetchButtonAndTheRecheckedNoteCountsArrivals) {
    FamilyTextProgress p = progress(Availability::on, {"a", "b"});
    p.toWake = {{FamilyExchange::ferrowin(), "r-1"}};
    FamilyTextSection section;

    section.showProgress(p);
    EXPECT_EQ(part(section, "ui.papers.family.calling"), nullptr);
    EXPECT_NE(part(section, "ui.papers.family.fetch"), nullptr);
    EXPECT_NE(part(section, "ui.papers.family.fetch.footer"), nullptr);
    EXPECT_EQ(part(section, "ui.papers.family.rechecked"), nullptr);

    struct Case {
        std::string calling;
        std::string shownName;
    };
    for (const Case& c : {Case{"lumsey", localized("family.app.lumsey")}, Case{"brackton", "Quorlat"}}) {
        SCOPED_TRACE(c.calling);
        p.calling = c.calling;
        section.showProgress(p);
        EXPECT_NE(part(section, "ui.papers.family.calling"), nullptr);
        EXPECT_EQ(part(section, "ui.papers.family.fetch"), nullptr) << "calling wins";
        EXPECT_EQ(section.findChild<QLabel*>("ui.papers.family.calling.text")->text().toStdString(),
                  localizedFormat("family.papers.calling", {c.shownName}));
    }

    // Nothing to wake and no call: neither row.
    p.calling.reset();
    p.toWake.clear();
    p.arrived = {"a", "b"};
    section.showProgress(p);
    EXPECT_EQ(part(section, "ui.papers.family.calling"), nullptr);
    EXPECT_EQ(part(section, "ui.papers.family.fetch"), nullptr);
    QWidget* rechecked = part(section, "ui.papers.family.rechecked");
    ASSERT_NE(rechecked, nullptr);
    const QString note = QString::fromStdString(localizedFormat("family.papers.rechecked", {std::int64_t(2)}));
    EXPECT_EQ(rechecked->accessibleName(), note);
    EXPECT_NE(rechecked->findChild<QLabel*>(), nullptr);
    for (const char* symbol : {"tray.and.arrow.down", "arrow.clockwise.circle"})
        EXPECT_FALSE(QIcon(QString(":/Resources/symbols/%1.svg").arg(symbol)).pixmap(16, 16).isNull()) << symbol;
}

TEST(FamilyStateLine, EachStateHasItsTextSymbolAndColour) {
    const QPalette palette = QApplication::palette();
    struct Case {
        Kind kind;
        const char* edition;  // null: none
        std::string text;
        std::string symbol;
        Tint tint;
    };
    const std::string ferrowin = localized("family.app.ferrowin");
    const std::string lumsey = localized("family.app.lumsey");
    const std::vector<Case> cases{
        {Kind::received, "ferrowin", localizedFormat("family.state.received", {ferrowin}), "checkmark.circle",
         Tint::green},
        {Kind::pending, "lumsey", localizedFormat("family.state.pending", {lumsey}), "hourglass", Tint::secondary},
        {Kind::notOnDevice, "ferrowin", localizedFormat("family.state.not_on_device", {ferrowin}),
         "icloud.and.arrow.down", Tint::accent},
        {Kind::noPDF, "brackton", localizedFormat("family.state.no_pdf", {std::string("Quorlat")}), "doc.badge.plus",
         Tint::secondary},
        {Kind::unreadable, "lumsey", localizedFormat("family.state.unreadable", {lumsey}), "doc.text.magnifyingglass",
         Tint::secondary},
        {Kind::tooLarge, "lumsey", localized("family.state.too_large"), "doc.badge.plus", Tint::secondary},
        {Kind::asked, nullptr, localized("family.state.asked"), "hourglass", Tint::secondary},
        {Kind::notInLibrary, nullptr, localized("family.state.not_in_library"), "books.vertical", Tint::secondary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(caseName(c.kind));
        FamilyPaperState state{c.kind, std::nullopt};
        if (c.edition) state.edition = c.edition;
        EXPECT_EQ(familyStateText(state), c.text);
        EXPECT_EQ(c.text.find("%@"), std::string::npos);
        FamilyStateLine line(state);
        EXPECT_EQ(line.text()->text().toStdString(), c.text);
        EXPECT_EQ(line.text()->textFormat(), Qt::PlainText);
        EXPECT_EQ(line.property("symbol").toString().toStdString(), c.symbol);
        EXPECT_FALSE(themeIconName(c.symbol).empty()) << "every symbol has a theme icon";
        // and a drawing of its own for a theme without that icon
        const QIcon bundled(QString::fromStdString(":/Resources/symbols/" + c.symbol + ".svg"));
        EXPECT_FALSE(bundled.pixmap(16, 16).isNull()) << c.symbol;
        EXPECT_EQ(line.property("colour").toString(), tintColour(c.tint, palette).name());
        EXPECT_EQ(line.accessibleName().toStdString(), c.text);
    }
    // No sibling's name where the state names none.
    for (const Kind kind : {Kind::tooLarge, Kind::asked, Kind::notInLibrary})
        for (const char* edition : {"ferrowin", "halvick", "lumsey"})
            EXPECT_EQ(familyStateText({kind, edition}).find(localized(std::string("family.app.") + edition)),
                      std::string::npos);
}

TEST(FamilyStateLine, EditionNamesAreLookedUpOnlyForTheKnownSiblings) {
    for (const char* edition : {"ferrowin", "halvick", "lumsey"})
        EXPECT_EQ(familyAppName(edition), localized(std::string("family.app.") + edition));
    for (const char* other : {"brackton", "Ferrowin", "", "check"}) EXPECT_EQ(familyAppName(other), "Quorlat");
}

// A session whose exchange names two siblings to wake.
class WakingExchange : public FamilyTextExchange {
public:
    Availability availability() override { return Availability::on; }
    std::vector<FamilyExchange::Edition> installedEditions() override {
        return {FamilyExchange::ferrowin(), FamilyExchange::lumsey()};
    }
    std::vector<std::pair<std::string, CheckCore::Reference>> missingPapers(const CheckRun&) override {
        return {
            {"zotero", CheckCore::Reference{.key = "zotero", .familyRef = CheckCore::FamilyRef{"ferrowin", "l", "Z"}}},
            {"doi", CheckCore::Reference{.key = "doi", .doi = "10.1000/xyz"}}};
    }
    std::optional<Pass> exchange(const std::vector<FamilyWantedPaper>&) override {
        Pass pass;
        pass.states = {{"ferrowin:l:Z", {Kind::asked, std::nullopt}}, {"doi:10.1000/xyz", {Kind::asked, std::nullopt}}};
        pass.toWake = {{FamilyExchange::ferrowin(), "r-1"}, {FamilyExchange::lumsey(), "r-1"}};
        return pass;
    }
    std::optional<std::string> publishTrailSummary(const CheckCore::Trail&, bool) override { return std::nullopt; }
};

TEST(FamilyTextSection, FetchStartsAFreshChainAndWakesTheNextSiblingOnce) {
    TestSupport::TempFolder folder{"family-views"};
    SettingsStore settings{folder / "settings.json"};
    registerDefaultSettings(settings);
    settings.set(SettingsKey::lookUpOnline, false);
    settings.set(SettingsKey::useModel, false);
    auto files = std::make_shared<TestFakes::FakeSessionFiles>();
    files->trailURL = folder / "main.tex.quorlat-check.json";
    std::vector<std::string> opened;
    ManuscriptSession::Services services;
    services.files = files;
    services.settings = &settings;
    services.family = std::make_shared<WakingExchange>();
    services.openURL = [&opened](const std::string& url) { opened.push_back(url); };
    RecentManuscript recent;
    recent.openedAs = RecentManuscript::OpenedAs::folder;
    ManuscriptSession session(recent, ManuscriptLoader::sampleSource(), services);
    session.load();
    ASSERT_TRUE(waitUntil([&] { return session.run() && session.run()->ended() && !session.family().toWake.empty(); }));

    FamilyTextSection section;
    section.setSession(&session);
    ASSERT_FALSE(section.isHidden());
    auto* fetch = section.findChild<QPushButton*>("ui.papers.family.fetch");
    ASSERT_NE(part(section, "ui.papers.family.fetch"), nullptr);
    fetch->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"quorlat-ferrowin://check-text?request=r-1"}));
    EXPECT_EQ(session.familyChain(), (std::set<std::string>{"ferrowin"}));
    // The section follows: the call is shown, the button is gone.
    EXPECT_NE(part(section, "ui.papers.family.calling"), nullptr);
    EXPECT_EQ(part(section, "ui.papers.family.fetch"), nullptr);

    // The reply wakes the next sibling, once; the chain then ends.
    session.wakeNextFamilyApp();
    EXPECT_EQ(opened.back(), "quorlat-lumsey://check-text?request=r-1");
    session.wakeNextFamilyApp();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(session.familyChain());
    EXPECT_NE(part(section, "ui.papers.family.fetch"), nullptr);

    // Fetching again empties the chain first: ferrowin is woken again.
    fetch->click();
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened.back(), "quorlat-ferrowin://check-text?request=r-1");
    section.setSession(nullptr);
}

void saveShot(QWidget& widget, const std::string& name) {
    const fs::path folder = fs::path(QUORLAT_BINARY_DIR) / "test-artifacts" / "family";
    fs::create_directories(folder);
    widget.adjustSize();
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(QString::fromStdString((folder / (name + ".png")).string())));
}

TEST(FamilyTextViews, ScreenshotsInLightAndDarkEnglishAndArabic) {
    for (const auto& [language, code] :
         {std::pair{AppLanguage::Case::en, "en"}, std::pair{AppLanguage::Case::ar, "ar"}}) {
        for (const char* appearance : {"light", "dark"}) {
            SCOPED_TRACE(std::string(code) + " " + appearance);
            UILanguage::replace(UILanguage::State::make(language, false, {}));
            applyInterfaceLanguage(language);
            applyAppearance(appearance);
            const std::string suffix = std::string(".") + appearance + "." + code;

            QWidget sections;
            auto* stack = new QVBoxLayout(&sections);
            FamilyTextProgress fetching = progress(Availability::on, {"a", "b", "c", "d"},
                                                   {{"a", {Kind::received, "ferrowin"}},
                                                    {"b", {Kind::pending, "lumsey"}},
                                                    {"c", {Kind::asked, std::nullopt}}});
            fetching.toWake = {{FamilyExchange::lumsey(), "r-1"}};
            fetching.arrived = {"a"};
            FamilyTextProgress calling = fetching;
            calling.calling = "lumsey";
            for (const FamilyTextProgress* p : {&fetching, &calling}) {
                auto* section = new FamilyTextSection(&sections);
                section->showProgress(*p);
                stack->addWidget(section);
            }
            sections.resize(520, 10);
            sections.show();
            saveShot(sections, "section" + suffix);

            QWidget lines;
            auto* list = new QVBoxLayout(&lines);
            for (const FamilyPaperState& state :
                 {FamilyPaperState{Kind::received, "ferrowin"}, FamilyPaperState{Kind::pending, "lumsey"},
                  FamilyPaperState{Kind::notOnDevice, "halvick"}, FamilyPaperState{Kind::noPDF, "ferrowin"},
                  FamilyPaperState{Kind::unreadable, "lumsey"}, FamilyPaperState{Kind::tooLarge, "lumsey"},
                  FamilyPaperState{Kind::asked, std::nullopt}, FamilyPaperState{Kind::notInLibrary, std::nullopt}})
                list->addWidget(new FamilyStateLine(state, &lines));
            lines.resize(520, 10);
            lines.show();
            saveShot(lines, "states" + suffix);
        }
    }
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
    applyInterfaceLanguage(AppLanguage::Case::en);
    applyAppearance("system");
}

}  // namespace
}  // namespace QuorlatCheck
