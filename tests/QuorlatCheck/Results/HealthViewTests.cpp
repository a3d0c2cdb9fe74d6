// The references tab and its findings: the states before a report, the
// offline notice and its switch, the sections and their order, titles,
// and a finding's headline, detail, differences, DOI copy and notice link.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/HealthView.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatSupport/RawValue.h"
#include "tests/QuorlatCheck/Results/ResultsFixtures.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

using namespace ResultsFixtures;
using CheckCore::CheckEvent;
using ReferenceHealth::Existence;
using ReferenceHealth::Finding;
using ReferenceHealth::HealthReport;
using ReferenceHealth::ItemHealth;
using ReferenceHealth::Notice;
using ReferenceHealth::Severity;
using Kind = Finding::Kind;

// Tests drive HealthSections, the references tab, through a real CheckRun. The fixture turns each
// HealthReport into a Health event for the run and then refreshes the view, and the tests read the
// result back through object names, visibility and label texts. The FindingView tests call the
// free helpers (findingTitleKey, findingDetail, findingSymbol, severityTint, noticeLink) directly
// and click a FindingView's copy and link buttons. Opening a URL and asking for a recheck go to
// lambdas that record the URL or count the call. The builders finding and item fill only kind and
// severity, or key, existence and findings, and leave every other field at its default.
Finding finding(Kind kind, Severity severity) {
    Finding made;
    made.kind = kind;
    made.severity = severity;
    return made;
}

// Existence defaults to found, so a row built without it shows the status value "found", as
// SectionsInOrderWorstFirstAndStable checks for fine1.
ItemHealth item(std::string key, std::vector<Finding> findings, Existence existence = Existence::found) {
    ItemHealth made;
    made.key = std::move(key);
    made.existence = existence;
    made.findings = std::move(findings);
    return made;
}

// Each fixture owns its own temporary folder and settings file, so a setting such as lookUpOnline
// changed in one case cannot reach another. Members are built in declaration order, so folder must
// come before settings, and view is destroyed before run.
struct HealthFixture {
    TestSupport::TempFolder folder{"health-view"};
    SettingsStore settings{folder.path() / "settings.json"};
    // URLs the view asked to open, in order; the view never opens them itself here.
    std::vector<QUrl> opened;
    // Counts calls to the recheck callback; the offline test expects exactly one per click.
    int rechecks = 0;
    std::unique_ptr<CheckRun> run;
    std::unique_ptr<HealthSections> view;

    // kind sets the manuscript source kind. withInput false leaves the run without a HealthInput,
    // which the first test uses for the states shown when there is no reference list.
    explicit HealthFixture(ManuscriptSource::Kind kind = ManuscriptSource::Kind::latex, bool withInput = true) {
        registerDefaultSettings(settings);
        CheckRun::Setup setup;
        setup.parts.loaded.source.kind = kind;
        if (withInput) setup.parts.loaded.health = ReferenceHealth::HealthInput{};
        CheckCore::Reference titled;
        titled.key = "dash";
        titled.title = "A---B--C";
        // The one bibliography reference has key dash, which matches the notChecked item in
        // SectionsInOrderWorstFirstAndStable, so that row's title comes from here.
        setup.parts.loaded.bibReferences = {titled};
        run = std::make_unique<CheckRun>(std::move(setup));
        view = std::make_unique<HealthSections>(settings, [this](const QUrl& url) { opened.push_back(url); });
        view->setRecheck([this] { ++rechecks; });
    }
    // The run must take the event before the view refreshes, because refresh reads the run; in the
    // other order the view would still show the previous state.
    void report(HealthReport given) {
        run->handle(CheckEvent::Health{std::move(given)});
        view->refresh(run.get());
    }
    QWidget* shown(const char* name) const { return ResultsFixtures::shown(*view, name); }
    // "ui.health.section." is 18 characters, so mid(18) keeps only the section's own name:
    // "ui.health.section.fine" gives "fine". Sections that still exist but are hidden are skipped,
    // and the list keeps findChildren's order, which the tests compare against.
    std::vector<std::string> sections() const {
        std::vector<std::string> names;
        for (auto* section : view->findChildren<QWidget*>())
            if (section->objectName().startsWith("ui.health.section.") && section->isVisibleTo(view.get()))
                names.push_back(section->objectName().mid(18).toStdString());
        return names;
    }
    // "ui.health.item." is 15 characters, so "ui.health.item.high" gives "high". Unlike sections,
    // visibility is not checked, and the named section must exist or the dereference fails.
    std::vector<std::string> rowsOf(const char* section) const {
        std::vector<std::string> keys;
        for (auto* row : view->findChild<QWidget*>(section)->findChildren<QWidget*>())
            if (row->objectName().startsWith("ui.health.item."))
                keys.push_back(row->objectName().mid(15).toStdString());
        return keys;
    }
};

// LaTeX and Markdown sources say that the reference list is missing, Word and PDF sources show the
// plain nothing state, and in each case "none" is the only visible section.
TEST(HealthView, WithoutReferenceListTheKindSaysWhy) {
    struct Case {
        ManuscriptSource::Kind kind;
        const char* shown;
    };
    for (const Case& c : {Case{ManuscriptSource::Kind::latex, "ui.health.no_bib"},
                          Case{ManuscriptSource::Kind::markdown, "ui.health.no_bib"},
                          Case{ManuscriptSource::Kind::word, "ui.health.nothing"},
                          Case{ManuscriptSource::Kind::pdf, "ui.health.nothing"}}) {
        HealthFixture f(c.kind, false);
        f.view->refresh(f.run.get());
        EXPECT_NE(f.shown(c.shown), nullptr) << c.shown;
        EXPECT_EQ(f.sections(), std::vector<std::string>{"none"});
    }
}

// A run with health input but no report yet shows the checking text, and its wording follows
// lookUpOnline as it stands when refresh is called.
TEST(HealthView, CheckingSaysWhetherItGoesOnline) {
    for (bool online : {true, false}) {
        HealthFixture f;
        f.settings.set(SettingsKey::lookUpOnline, online);
        f.view->refresh(f.run.get());
        auto* text = static_cast<QLabel*>(f.shown("ui.health.checking"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text().toStdString(), localized(online ? "health.checking" : "health.checking_offline"));
    }
}

TEST(HealthView, OfflineReportOffersLookUpWhichIsStoredAndRechecksOnce) {
    HealthFixture f;
    f.settings.set(SettingsKey::lookUpOnline, false);
    HealthReport report;
    report.online = false;
    // Two notChecked items fill the fine section, but its header uses the not_checked wording with
    // the count 2 instead of the fine wording.
    report.items = {item("a", {}, Existence::notChecked), item("b", {}, Existence::notChecked)};
    f.report(report);
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"offline", "fine"}));
    EXPECT_EQ(f.view->findChild<ResultSection*>("ui.health.section.fine")->header()->text().toStdString(),
              localizedFormat("health.section.not_checked", {std::int64_t{2}}));
    EXPECT_EQ(f.shown("ui.health.all_fine"), nullptr) << "an offline report is never all fine";
    auto* turnOn = static_cast<QPushButton*>(f.shown("ui.health.turn_on"));
    ASSERT_NE(turnOn, nullptr);
    // One click must both store lookUpOnline as true and call the recheck callback exactly once.
    turnOn->click();
    EXPECT_TRUE(f.settings.boolean(SettingsKey::lookUpOnline));
    EXPECT_EQ(f.rechecks, 1);
    // Look-up now on: the same offline report keeps its notice, without the switch.
    f.view->refresh(f.run.get());
    EXPECT_NE(f.shown("ui.health.section.offline"), nullptr);
    EXPECT_EQ(f.shown("ui.health.turn_on"), nullptr);
}

// Flagged rows run from worst to least (high first), and rows of equal severity keep report order
// (medium1 before medium2). onlyOwn carries only a low unusedKey finding and the duplicate, which
// have sections of their own, and the test expects its row among the fine ones.
TEST(HealthView, SectionsInOrderWorstFirstAndStable) {
    HealthFixture f;
    HealthReport report;
    report.online = true;
    Finding duplicate = finding(Kind::duplicate, Severity::medium);
    duplicate.keys = {"x", "y"};
    report.items = {item("medium1", {finding(Kind::missingDOI, Severity::medium)}),
                    item("fine1", {}),
                    item("high", {finding(Kind::retracted, Severity::high)}),
                    item("medium2", {finding(Kind::metadataDiffers, Severity::medium)}),
                    item("onlyOwn", {finding(Kind::unusedKey, Severity::low), duplicate}),
                    item("dash", {}, Existence::notChecked)};
    // A duplicate's keys are shown joined as "x = y". The undefined keys are shown joined as "u1,
    // u2", followed by the section footer.
    report.duplicates = {duplicate};
    report.undefinedKeys = {"u1", "u2"};
    report.unusedKeys = {"onlyOwn"};
    f.report(report);
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"flagged", "duplicates", "undefined", "unused", "fine"}));
    EXPECT_EQ(f.rowsOf("ui.health.section.flagged"), (std::vector<std::string>{"high", "medium1", "medium2"}));
    EXPECT_EQ(f.rowsOf("ui.health.section.fine"), (std::vector<std::string>{"fine1", "onlyOwn", "dash"}));
    // Collects visible, non-empty label texts in findChildren order, so the section header comes
    // first.
    auto texts = [&](const char* section) {
        std::vector<std::string> shown;
        for (auto* label : f.view->findChild<QWidget*>(section)->findChildren<QLabel*>())
            if (label->isVisibleTo(f.view.get()) && !label->text().isEmpty())
                shown.push_back(label->text().toStdString());
        return shown;
    };
    EXPECT_EQ(texts("ui.health.section.duplicates"),
              (std::vector<std::string>{localized("health.section.duplicates"), "x = y"}));
    EXPECT_EQ(texts("ui.health.section.undefined"),
              (std::vector<std::string>{localized("health.section.undefined"), "u1, u2",
                                        localized("health.section.undefined.footer")}));
    // The fine count is 3: fine1, onlyOwn and dash.
    EXPECT_EQ(f.view->findChild<ResultSection*>("ui.health.section.fine")->header()->text().toStdString(),
              localizedFormat("health.section.fine", {std::int64_t{3}}));

    // Titles: the bibliography's with its dashes; the status of fine rows.
    auto* dash = f.view->findChild<QWidget*>("ui.health.item.dash");
    // The bibliography's "A---B--C" is shown with "---" as an em dash and "--" as an en dash.
    EXPECT_EQ(dash->findChild<QLabel*>("ui.health.title")->text().toStdString(), "A\u2014B\u2013C");
    EXPECT_EQ(dash->findChild<QWidget*>("ui.health.status")->property("value").toString(), "not_checked");
    EXPECT_EQ(f.view->findChild<QWidget*>("ui.health.item.fine1")
                  ->findChild<QWidget*>("ui.health.status")
                  ->property("value")
                  .toString(),
              "found");
    // fine1 has no matching bibliography reference and no record, and the test expects no title
    // label at all, not an empty one.
    EXPECT_EQ(f.view->findChild<QWidget*>("ui.health.item.fine1")->findChild<QLabel*>("ui.health.title"), nullptr);
}

// Unlike the offline report, which never shows all_fine, an online report with no findings adds
// the all_fine banner after the fine section.
TEST(HealthView, AnOnlineReportWithNothingWrongIsAllFine) {
    HealthFixture f;
    HealthReport report;
    report.online = true;
    report.items = {item("a", {})};
    f.report(report);
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"fine", "all_fine"}));
}

// HealthRow::make is called with an empty references map, so any title can only come from the
// record. A record's title keeps its "--" as given, unlike a bibliography title, and a row with
// neither gets nullopt.
TEST(HealthView, ARecordTitleIsShownAsTheRecordGivesIt) {
    std::unordered_map<std::string, CheckCore::Reference> references;
    ItemHealth matched = item("rec", {});
    matched.record = ReferenceHealth::WorkRecord{};
    matched.record->title = "On A--B";
    EXPECT_EQ(HealthRow::make(matched, references).title, "On A--B");
    EXPECT_EQ(HealthRow::make(item("none", {}), references).title, std::nullopt);
}

// Withdrawal and removal notices both headline as withdrawn, while a partial retraction or a
// retraction with no notice headlines as retracted.
TEST(FindingView, Headlines) {
    Finding withdrawn = finding(Kind::retracted, Severity::high);
    withdrawn.notice = Notice{};
    withdrawn.notice->kind = Notice::Kind::withdrawal;
    Finding removed = withdrawn;
    removed.notice->kind = Notice::Kind::removal;
    Finding retracted = withdrawn;
    retracted.notice->kind = Notice::Kind::partialRetraction;
    EXPECT_EQ(findingTitleKey(withdrawn), "finding.withdrawn");
    EXPECT_EQ(findingTitleKey(removed), "finding.withdrawn");
    EXPECT_EQ(findingTitleKey(retracted), "finding.retracted");
    EXPECT_EQ(findingTitleKey(finding(Kind::retracted, Severity::high)), "finding.retracted");
    EXPECT_EQ(findingTitleKey(finding(Kind::doiPointsElsewhere, Severity::high)), "finding.doi_points_elsewhere");
    EXPECT_EQ(findingSymbol(Kind::retracted), "exclamationmark.octagon.fill");
    EXPECT_EQ(severityTint(Severity::info), Tint::secondary);
    EXPECT_EQ(severityTint(Severity::high), Tint::red);
    // Every kind's headline is a text of the tables.
    for (Kind kind : QuorlatSupport::allCases<Kind>()) {
        const std::string key = findingTitleKey(finding(kind, Severity::low));
        EXPECT_NE(localized(key), key);
    }
}

TEST(FindingView, DetailLines) {
    Finding notFound = finding(Kind::notFound, Severity::high);
    // With no notice, notFound gives its own detail line only.
    EXPECT_EQ(findingDetail(notFound), localized("finding.not_found.detail"));
    notFound.notice = Notice{};
    notFound.notice->date = "2021-03-04";
    // With a dated notice, the date line comes first, joined to the kind's detail by one space.
    EXPECT_EQ(findingDetail(notFound), localizedFormat("finding.date", {std::string("2021-03-04")}) + " " +
                                           localized("finding.not_found.detail"));
    Finding corrected = finding(Kind::corrected, Severity::low);
    // corrected shares notFound's dated notice and has no detail of its own, so only the date line
    // is left.
    corrected.notice = notFound.notice;
    EXPECT_EQ(findingDetail(corrected), localizedFormat("finding.date", {std::string("2021-03-04")}));
    // missingDOI has neither a notice nor a detail, so no line at all.
    EXPECT_EQ(findingDetail(finding(Kind::missingDOI, Severity::low)), std::nullopt);
    EXPECT_EQ(findingDetail(finding(Kind::retractionUnconfirmed, Severity::medium)),
              localized("finding.retraction_unconfirmed.detail"));
}

// Characters that would end a URL path (such as "#", "?" and ";") or that are not allowed in it
// (angle brackets) must be percent-encoded, so that the fully decoded path is "/" plus the whole
// DOI and there is never a query or fragment. An empty DOI gives no link.
TEST(FindingView, NoticeLinksKeepTheWholeDOIInThePath) {
    struct Case {
        const char* doi;
        std::optional<std::string> link;
    };
    const std::vector<Case> cases{
        {"10.1000/xyz123", "https://doi.org/10.1000/xyz123"},
        {"10.1002/(SICI)1097-4571(199806)49:8<693::AID-ASI4>3.0.CO;2-0",
         "https://doi.org/10.1002/(SICI)1097-4571(199806)49:8%3C693::AID-ASI4%3E3.0.CO%3B2-0"},
        {"10.1000/a#frag?q=1", "https://doi.org/10.1000/a%23frag%3Fq%3D1"},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doi);
        const auto url = noticeLink(c.doi);
        // An expected nullopt must match an absent URL; only present URLs are checked further.
        ASSERT_EQ(url.has_value(), c.link.has_value());
        if (!url) continue;
        EXPECT_EQ(url->scheme(), "https");
        EXPECT_EQ(url->host(), "doi.org");
        EXPECT_FALSE(url->hasQuery());
        EXPECT_FALSE(url->hasFragment());
        EXPECT_EQ(url->path(QUrl::FullyDecoded).toStdString(), "/" + std::string(c.doi));
    }
}

// One difference block is made for each differing field, in the order given. The first block's
// labels are the field name, then ours, then theirs.
TEST(FindingView, DifferencesCopyAndLink) {
    Finding differs = finding(Kind::metadataDiffers, Severity::medium);
    differs.differences = {{ReferenceHealth::BibField::title, "Ours", "Theirs"},
                           {ReferenceHealth::BibField::year, "2001", "2002"}};
    differs.suggestedDOI = "10.1000/Copy<Me>";
    differs.notice = Notice{};
    differs.notice->noticeDOI = "10.1000/notice;1";
    std::vector<QUrl> opened;
    FindingView view(differs, [&](const QUrl& url) { opened.push_back(url); });
    const auto blocks = view.findChildren<QWidget*>("ui.finding.difference");
    ASSERT_EQ(blocks.size(), 2);
    std::vector<std::string> first;
    for (auto* label : blocks[0]->findChildren<QLabel*>()) first.push_back(label->text().toStdString());
    EXPECT_EQ(first, (std::vector<std::string>{localized("health.field.title"),
                                               localizedFormat("health.diff.ours", {std::string("Ours")}),
                                               localizedFormat("health.diff.theirs", {std::string("Theirs")})}));
    // Setting the clipboard to "before" first means that a click which does nothing would fail the
    // check.
    QGuiApplication::clipboard()->setText("before");
    view.findChild<QToolButton*>("ui.finding.copy_doi")->click();
    // The suggested DOI is copied exactly as written, angle brackets included.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "10.1000/Copy<Me>");
    view.findChild<QToolButton*>("ui.finding.notice_link")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].host(), "doi.org");
    // The notice link goes through the open callback, not the suggested DOI, and its decoded path
    // keeps the semicolon.
    EXPECT_EQ(opened[0].path(QUrl::FullyDecoded).toStdString(), "/10.1000/notice;1");
}

// A record title with markup is set in plain-text format, so the label shows the tags as text.
TEST(FindingView, ATitleFromOutsideStaysPlainText) {
    HealthFixture f;
    HealthReport report;
    report.online = true;
    ItemHealth matched = item("html", {});
    matched.record = ReferenceHealth::WorkRecord{};
    matched.record->title = "<b>x</b><img src=x>";
    report.items = {matched};
    f.report(report);
    auto* title = f.view->findChild<QWidget*>("ui.health.item.html")->findChild<QLabel*>("ui.health.title");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text().toStdString(), "<b>x</b><img src=x>");
}

}  // namespace
}  // namespace QuorlatCheck
