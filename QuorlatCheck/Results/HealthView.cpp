/*
 * Builds the references tab from a run's health report. healthRows turns the report's items into
 * HealthRows, drops findings that the report lists in its own sections, splits the rows into fine
 * and flagged, and orders the flagged ones by their worst severity. HealthSections rebuilds its
 * whole content only when refresh sees a different run, a changed report fingerprint or a changed
 * look-up setting. rebuild lays out a fixed order of sections: a state note (no bibliography,
 * still checking, offline), then flagged, duplicates, undefined keys, unused keys, fine references
 * and, when nothing is wrong, an all-fine line.
 */
#include "QuorlatCheck/Results/HealthView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "CheckCore/Readers/BibTeXReader.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Results/Symbols.h"
#include "QuorlatCheck/Session/CheckRun.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/ContentText.h"
#include "QuorlatCheck/Shell/LineLimitedLabel.h"

namespace QuorlatCheck {

using ReferenceHealth::Existence;
using ReferenceHealth::Finding;
using ReferenceHealth::HealthReport;

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes just past the inserted text, so a replacement that contains the searched
    // text is not scanned again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool ownSection(Finding::Kind kind) {
    // These kinds appear in the report's own duplicate, undefined-key and unused-key lists, which
    // get their own sections, so they are kept out of each item's findings.
    return kind == Finding::Kind::duplicate || kind == Finding::Kind::undefinedKey || kind == Finding::Kind::unusedKey;
}

int worst(const HealthRow& row) {
    int rank = 0;
    // The highest raw severity value among the row's findings, or 0 when it has none.
    for (const auto& finding : row.findings) rank = std::max(rank, ReferenceHealth::rawValue(finding.severity));
    return rank;
}

QString joined(const std::vector<std::string>& keys, const char* separator) {
    QStringList list;
    for (const auto& key : keys) list << QString::fromStdString(key);
    return list.join(QString::fromLatin1(separator));
}

QLabel* monospaced(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    QFont font("monospace");
    font.setStyleHint(QFont::Monospace);
    // The size is read from the label's font before the new font replaces it, and the new one is
    // 0.95 of it.
    font.setPointSizeF(label->font().pointSizeF() * 0.95);
    label->setFont(font);
    return label;
}

std::size_t reportHash(const HealthReport& report) {
    // A fingerprint of the report. The item count and the online flag seed it. Then every item,
    // duplicate, undefined key and unused key is mixed in, in order, by multiplying by 1000003 and
    // xoring in its hash, so reordering or changing any of them changes the value in general.
    std::size_t hash = report.items.size() * 31 + (report.online ? 7 : 3);
    for (const auto& item : report.items) hash = hash * 1000003u ^ item.hash();
    for (const auto& finding : report.duplicates) hash = hash * 1000003u ^ finding.hash();
    for (const auto* keys : {&report.undefinedKeys, &report.unusedKeys})
        for (const auto& key : *keys) hash = hash * 1000003u ^ std::hash<std::string>{}(key);
    return hash;
}

// One reference: key, title, its status when nothing was found wrong, and
// its findings.
QWidget* itemRow(const HealthRow& row, const LinkOpener& open, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QString::fromStdString("ui.health.item." + row.key));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    auto* key = monospaced(QString::fromStdString(row.key), box);
    scaleFont(*key, 0.9);
    setTextColour(*key, tintColour(Tint::secondary, box->palette()));
    layout->addWidget(key);
    if (row.title) {
        auto* title = new LineLimitedLabel(3, box);
        title->setObjectName("ui.health.title");
        setContentText(*title, *row.title);
        layout->addWidget(title);
    }
    // A row with findings shows them instead of a status. Without findings, only an existence of
    // found reads as found; any other existence value reads as not checked.
    if (row.findings.empty()) {
        const bool found = row.existence == Existence::found;
        auto* status = symbolLabel(found ? "checkmark.circle" : "minus.circle",
                                   uiText(found ? "health.found" : "health.not_checked"),
                                   tintColour(Tint::secondary, box->palette()), box);
        status->setObjectName("ui.health.status");
        status->setProperty("value", found ? "found" : "not_checked");
        scaleFont(*status, 0.85);
        layout->addWidget(status);
    }
    for (const auto& finding : row.findings) layout->addWidget(new FindingView(finding, open, box));
    box->setAccessibleName(QString::fromStdString(row.key));
    return box;
}

}  // namespace

std::string displayTitle(const std::string& bibTitle) {
    std::string text = CheckCore::BibTeXReader::plainText(bibTitle);
    // The longer dash must go first: "a---b" becomes "a—b", whereas replacing "--" first would
    // leave "a–-b".
    replaceAll(text, "---", "\u2014");
    replaceAll(text, "--", "\u2013");
    return text;
}

HealthRow HealthRow::make(const ReferenceHealth::ItemHealth& item,
                          const std::unordered_map<std::string, CheckCore::Reference>& references) {
    HealthRow row;
    row.key = item.key;
    row.existence = item.existence;
    const auto reference = references.find(item.key);
    // The manuscript's own entry wins when it has a title, converted from BibTeX. Otherwise the
    // title of the record found online is used as it is. With neither, the row has no title.
    if (reference != references.end() && reference->second.title)
        row.title = displayTitle(*reference->second.title);
    else if (item.record && item.record->title)
        row.title = item.record->title;
    for (const auto& finding : item.findings)
        if (!ownSection(finding.kind)) row.findings.push_back(finding);
    return row;
}

HealthRows healthRows(const HealthReport& report,
                      const std::unordered_map<std::string, CheckCore::Reference>& references) {
    HealthRows rows;
    for (const auto& item : report.items) {
        HealthRow row = HealthRow::make(item, references);
        (row.findings.empty() ? rows.fine : rows.flagged).push_back(std::move(row));
    }
    // stable_sort keeps report order among equal ranks: rows whose worst is medium, high, medium
    // become high, then the two mediums in their first order.
    std::stable_sort(rows.flagged.begin(), rows.flagged.end(),
                     [](const HealthRow& a, const HealthRow& b) { return worst(a) > worst(b); });
    return rows;
}

HealthSections::HealthSections(SettingsStore& settings, LinkOpener open, QWidget* parent)
    : QWidget(parent), settings_(settings), open_(std::move(open)) {
    setObjectName("ui.health");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
}

void HealthSections::refresh(const CheckRun* run) {
    // The setting is read on each refresh, so switching look-up alone forces a rebuild, even for
    // the same run and report.
    const bool lookUp = settings_.boolean(SettingsKey::lookUpOnline);
    std::optional<std::size_t> report;
    // With no report yet the value is nullopt, so a report arriving after the checking state
    // always differs and triggers a rebuild.
    if (run && run->health()) report = reportHash(*run->health());
    if (shown_ && run == shownRun_ && report == shownReport_ && lookUp == shownLookUp_) return;
    shown_ = true;
    shownRun_ = run;
    shownReport_ = report;
    shownLookUp_ = lookUp;
    // Deleting the old content widget also takes it out of layout_ and deletes every section under
    // it.
    delete content_;
    content_ = nullptr;
    if (run) {
        rebuild(*run);
        // Made while the tab may already be on screen: shown with it.
        content_->show();
    }
}

void HealthSections::rebuild(const CheckRun& run) {
    content_ = new QWidget(this);
    auto* sections = new QVBoxLayout(content_);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(6);
    layout_->addWidget(content_);
    const QColor secondary = tintColour(Tint::secondary, palette());
    auto section = [&](const QString& header, const QString& footer, const char* name) {
        auto* made = new ResultSection(content_);
        made->setObjectName(name);
        made->setHeader(header);
        made->setFooter(footer);
        sections->addWidget(made);
        return made;
    };
    const auto kind = run.loaded().source.kind;
    // When the loaded manuscript has no health check, LaTeX and Markdown sources get the
    // missing-bibliography note, and any other kind gets the plain nothing-to-check note.
    if (!run.loaded().health) {
        const bool bibtex = kind == ManuscriptSource::Kind::latex || kind == ManuscriptSource::Kind::markdown;
        auto* note = plainLabel(uiText(bibtex ? "health.no_bib" : "health.nothing"), content_);
        note->setObjectName(bibtex ? "ui.health.no_bib" : "ui.health.nothing");
        setTextColour(*note, secondary);
        section({}, {}, "ui.health.section.none")->rows()->addWidget(note);
        return;
    }
    const bool lookUp = settings_.boolean(SettingsKey::lookUpOnline);
    // A check that has not yet produced a report shows an indeterminate bar and says whether it is
    // looking up online or working offline.
    if (!run.health()) {
        auto* holder = section({}, {}, "ui.health.section.checking");
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* spinner = new QProgressBar(content_);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(40, 8);
        row->addWidget(spinner);
        auto* text = plainLabel(uiText(lookUp ? "health.checking" : "health.checking_offline"), content_);
        text->setObjectName("ui.health.checking");
        text->setProperty("value", lookUp ? "online" : "offline");
        row->addWidget(text, 1);
        holder->rows()->addLayout(row);
        return;
    }
    const HealthReport& report = *run.health();
    const HealthRows rows = healthRows(report, run.loaded().referencesByKey());
    if (!report.online) {
        auto* notice = section({}, {}, "ui.health.section.offline");
        notice->rows()->addWidget(plainLabel(uiText("health.offline"), notice));
        // The turn-on button appears only when look-up is off; an offline report while look-up is
        // on shows the notice alone.
        if (!lookUp) {
            auto* turnOn = new QPushButton(uiText("health.turn_on"), notice);
            turnOn->setObjectName("ui.health.turn_on");
            // Look-up on for the whole application, then one new check.
            connect(turnOn, &QPushButton::clicked, this, [this] {
                settings_.set(SettingsKey::lookUpOnline, true);
                // recheck_ may be unset, in which case only the setting changes.
                if (recheck_) recheck_();
            });
            notice->rows()->addWidget(turnOn, 0, Qt::AlignLeading);
        }
    }
    if (!rows.flagged.empty()) {
        auto* flagged = section(uiText("health.section.flagged"), {}, "ui.health.section.flagged");
        for (const auto& row : rows.flagged) flagged->rows()->addWidget(itemRow(row, open_, flagged));
    }
    if (!report.duplicates.empty()) {
        auto* duplicates = section(uiText("health.section.duplicates"), {}, "ui.health.section.duplicates");
        for (const auto& finding : report.duplicates)
            duplicates->rows()->addWidget(monospaced(joined(finding.keys, " = "), duplicates));
    }
    if (!report.undefinedKeys.empty()) {
        auto* undefined = section(uiText("health.section.undefined"), uiText("health.section.undefined.footer"),
                                  "ui.health.section.undefined");
        undefined->rows()->addWidget(monospaced(joined(report.undefinedKeys, ", "), undefined));
    }
    if (!report.unusedKeys.empty()) {
        auto* unused = section(uiText("health.section.unused"), uiText("health.section.unused.footer"),
                               "ui.health.section.unused");
        unused->rows()->addWidget(monospaced(joined(report.unusedKeys, ", "), unused));
    }
    if (!rows.fine.empty()) {
        const auto count = static_cast<std::int64_t>(rows.fine.size());
        // Fine rows are headed by their count, worded as found when the report is online and as
        // not checked otherwise.
        auto* fine = section(QString::fromStdString(localizedFormat(
                                 report.online ? "health.section.fine" : "health.section.not_checked", {count})),
                             {}, "ui.health.section.fine");
        for (const auto& row : rows.fine) fine->rows()->addWidget(itemRow(row, open_, fine));
    }
    // An offline report never gets the all-fine line, because its fine rows carry the not-checked
    // heading.
    if (rows.flagged.empty() && report.duplicates.empty() && report.undefinedKeys.empty() &&
        report.unusedKeys.empty() && report.online) {
        auto* line = plainLabel(uiText("health.all_fine"), content_);
        line->setObjectName("ui.health.all_fine");
        setTextColour(*line, secondary);
        section({}, {}, "ui.health.section.all_fine")->rows()->addWidget(line);
    }
    // The stretch keeps the sections packed at the top when the tab is taller than its content.
    sections->addStretch();
}

}  // namespace QuorlatCheck
