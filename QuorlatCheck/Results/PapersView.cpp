/*
 * Builds the papers tab. `PaperRow::rows` derives one row per cited key from the run's manuscript,
 * results, library and sources, together with the sibling applications' states.
 * `PapersSections::refresh` compares those rows with the ones last drawn and rebuilds the content
 * only when they differ. `rebuild` splits the rows into a missing section and a read section and
 * adds a folder section last; `paperRow` makes each row's widget. Picks leave through `onPick_`,
 * and the folder footer is reworded by `showPrivacyNote` on every refresh and every time the tab
 * is shown.
 */
#include "QuorlatCheck/Results/PapersView.h"

#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "CheckCore/Family/FamilyExchange.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKey/OwnKeyWording.h"
#include "QuorlatCheck/Results/FamilyStateLine.h"
#include "QuorlatCheck/Results/FamilyTextSection.h"
#include "QuorlatCheck/Results/HealthView.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Results/Symbols.h"
#include "QuorlatCheck/Session/CheckRun.h"
#include "QuorlatCheck/Session/Files/PaperSources.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Shell/ContentText.h"
#include "QuorlatCheck/Shell/LineLimitedLabel.h"

namespace QuorlatCheck {

using CheckCore::Issue;
using Kind = FamilyPaperState::Kind;

PapersChooser dialogPapersChooser(QWidget* parent) {
    // The returned chooser keeps `parent` for its dialogs; a cancelled dialog returns an empty
    // string, which becomes no path.
    return [parent](const PapersPick& pick) -> std::optional<std::filesystem::path> {
        QString chosen;
        if (pick.kind == PapersPick::Kind::pdf)
            chosen = QFileDialog::getOpenFileName(parent, uiText("papers.pick_pdf"), {}, "PDF (*.pdf *.PDF)");
        else
            chosen = QFileDialog::getExistingDirectory(parent, uiText("papers.add_folder"));
        if (chosen.isEmpty()) return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    };
}

// Stable names used as the status label's `value` property and accessible description; the return
// after the switch covers values outside the listed cases.
std::string_view caseName(PaperRow::Status status) {
    switch (status) {
        case PaperRow::Status::read: return "read";
        case PaperRow::Status::noPDF: return "noPDF";
        case PaperRow::Status::unreadable: return "unreadable";
        case PaperRow::Status::notInBibliography: return "notInBibliography";
    }
    return "noPDF";
}

// A read row with a sibling edition set gets its own status key instead of the plain read key.
std::string paperStatusKey(const PaperRow& row) {
    switch (row.status) {
        case PaperRow::Status::read:
            return row.fromQuorlat ? "family.papers.status.from_quorlat" : "papers.status.read";
        case PaperRow::Status::noPDF: return "papers.status.no_pdf";
        case PaperRow::Status::unreadable: return "papers.status.unreadable";
        case PaperRow::Status::notInBibliography: return "papers.status.not_in_bib";
    }
    return "papers.status.no_pdf";
}

// Parses in strict mode and rejects invalid or scheme-less links. The scheme is compared in lower
// case: https is accepted only with a host, and any other scheme only if it equals one of
// `FamilyExchange::editions()`'s schemes.
std::optional<QUrl> siblingLink(const std::string& link) {
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    const std::string scheme = url.scheme().toLower().toStdString();
    if (scheme == "https") return url.host().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    for (const auto& edition : CheckCore::FamilyExchange::editions())
        if (scheme == edition.scheme) return url;
    return std::nullopt;
}

std::vector<PaperRow> PaperRow::rows(const CheckRun& run, const std::map<std::string, FamilyPaperState>& family) {
    const auto& claims = run.loaded().manuscript.claims;
    // The first citation of a key finds its reference.
    std::map<std::string, CheckCore::CitedWork> works;
    for (const auto& claim : claims)
        for (const auto& work : claim.works) works.emplace(work.key, work);
    // Only claims citing exactly one work lend their issues to its key.
    std::map<std::string, std::set<Issue>> issues;
    for (const auto& result : run.results()) {
        // Absent results are skipped.
        if (!result) continue;
        const auto keys = result->claim.keys();
        if (keys.size() != 1) continue;
        // Creates an empty issue set for the key on first use.
        auto& held = issues[keys.front()];
        held.insert(result->judgment.issues.begin(), result->judgment.issues.end());
    }
    // Sources of another type give null here. Then no key can be found through a PDF or a family
    // entry, and every key with a reference becomes `noPDF`.
    const auto* sources = dynamic_cast<const PaperSources*>(run.sources().get());
    std::vector<PaperRow> rows;
    // Rows follow `citedKeys()`, so a key appears once, in that order.
    for (const auto& key : run.loaded().manuscript.citedKeys()) {
        PaperRow row;
        row.key = key;
        const auto recorded = works.find(key);
        const CheckCore::CitedWork work =
            recorded != works.end() ? recorded->second : CheckCore::CitedWork{key, {}, {}};
        const auto state = family.find(key);
        if (state != family.end()) row.family = state->second;
        const std::optional<CheckCore::Reference> reference = run.library().reference(work);
        // Without a reference the row keeps only its key and family state: no title, link or
        // further status checks.
        if (!reference) {
            row.status = Status::notInBibliography;
            rows.push_back(std::move(row));
            continue;
        }
        if (sources && sources->pdfURL(*reference)) {
            const auto held = issues.find(key);
            row.status =
                held != issues.end() && held->second.count(Issue::unreadablePDF) ? Status::unreadable : Status::read;
        } else {
            const auto entry = sources ? sources->familyEntry(*reference) : std::nullopt;
            // With no PDF, a row is read only when the sources hold a family entry and the family
            // state is `received`; the entry's edition is then recorded in `fromQuorlat`.
            if (entry && row.family && row.family->kind == Kind::received) {
                row.status = Status::read;
                row.fromQuorlat = entry->edition;
            } else {
                row.status = Status::noPDF;
            }
        }
        row.quorlatLink = run.family().link(*reference);
        // A missing title leaves the row without one, and the widget then shows no title line.
        if (reference->title) row.title = displayTitle(*reference->title);
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// Builds one row: key, optional title and status; read rows stop there. Other rows may add a
// family state line, a button opening the sibling link and a PDF pick button.
QWidget* paperRow(const PaperRow& row, const LinkOpener& open, std::function<void()> onPick, QWidget* parent) {
    const QString key = QString::fromStdString(row.key);
    auto* box = new QWidget(parent);
    box->setObjectName("ui.papers.row." + key);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    auto* keyLabel = plainLabel(key, box);
    keyLabel->setFont(QFont("monospace"));
    scaleFont(*keyLabel, 0.85);
    setTextColour(*keyLabel, tintColour(Tint::secondary, box->palette()));
    layout->addWidget(keyLabel);
    if (row.title) {
        auto* title = new LineLimitedLabel(3, box);
        title->setObjectName("ui.papers.title." + key);
        setContentText(*title, *row.title);
        layout->addWidget(title);
    }
    const bool read = row.status == PaperRow::Status::read;
    const QString statusText = uiText(paperStatusKey(row));
    auto* status = symbolLabel(read ? "checkmark.circle" : "doc.badge.ellipsis", statusText,
                               tintColour(read ? Tint::green : Tint::secondary, box->palette()), box);
    status->setObjectName("ui.papers.status." + key);
    status->setAccessibleName(statusText);
    // A row read through a sibling edition reports "quorlat" here instead of its status's case
    // name.
    const std::string value = row.fromQuorlat ? "quorlat" : std::string(caseName(row.status));
    status->setProperty("value", QString::fromStdString(value));
    status->setAccessibleDescription(QString::fromStdString(value));
    scaleFont(*status, 0.85);
    layout->addWidget(status);
    // Read rows get no family line or buttons, even when a family state is present.
    if (read) return box;
    if (row.family) {
        // Where the paper's text stands with the sibling applications.
        auto* slot = new FamilyStateLine(*row.family, box);
        slot->setObjectName("ui.papers.family." + key);
        slot->setProperty("value", QString::fromLatin1(caseName(row.family->kind)));
        layout->addWidget(slot);
    }
    // The open button is allowed only without a family state, or when that state is `notOnDevice`
    // or `noPDF`; a `received` state, for example, hides it.
    const bool familyAllowsOpen =
        !row.family || row.family->kind == Kind::notOnDevice || row.family->kind == Kind::noPDF;
    if (row.quorlatLink && familyAllowsOpen) {
        // A link that `siblingLink` rejects shows no button.
        if (auto url = siblingLink(*row.quorlatLink)) {
            auto* button = new QPushButton(uiText("papers.open_in_quorlat"), box);
            button->setObjectName("ui.papers.open_quorlat." + key);
            // The URL is captured by value, and `open` is checked only at click time, so an empty
            // opener makes the click do nothing.
            QObject::connect(button, &QPushButton::clicked, box, [open, url = *url] {
                if (open) open(url);
            });
            layout->addWidget(button, 0, Qt::AlignLeading);
        }
    }
    // No pick button when no pick action is given (read rows get none) or when the key has no
    // bibliography entry.
    if (onPick && row.status != PaperRow::Status::notInBibliography) {
        auto* button = new QPushButton(uiText("papers.pick_pdf"), box);
        button->setObjectName("ui.papers.pick." + key);
        QObject::connect(button, &QPushButton::clicked, box, std::move(onPick));
        layout->addWidget(button, 0, Qt::AlignLeading);
    }
    return box;
}

}  // namespace

PapersSections::PapersSections(LinkOpener open, QWidget* parent) : QWidget(parent), open_(std::move(open)) {
    setObjectName("ui.papers");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // `noticeText_` receives the notice's text label, which `setPickFailure` later sets.
    notice_ = symbolLabel("exclamationmark.triangle.fill", {}, tintColour(Tint::orange, palette()), this, &noticeText_);
    notice_->setObjectName("ui.papers.pick.failed");
    notice_->hide();
    layout_->addWidget(notice_);
    familySection_ = new FamilyTextSection(this);
    layout_->addWidget(familySection_);
}

void PapersSections::setSession(ManuscriptSession* session) {
    familySection_->setSession(session);
    // Without a session the family states are cleared, so `refresh` draws rows with no family
    // state.
    if (!session) {
        family_ = {};
        return;
    }
    QPointer<ManuscriptSession> held(session);
    // The guarded pointer turns a destroyed session into an empty state map rather than a dangling
    // call.
    family_ = [held] { return held ? held->family().states : std::map<std::string, FamilyPaperState>{}; };
}

void PapersSections::setPickFailure(const QString& message) {
    noticeText_->setText(message);
    // An empty message hides the notice.
    notice_->setVisible(!message.isEmpty());
}

void PapersSections::refresh(const CheckRun* run) {
    std::vector<PaperRow> rows;
    // Without a run the rows are empty and, further below, no content is built.
    if (run) rows = PaperRow::rows(*run, family_ ? family_() : std::map<std::string, FamilyPaperState>{});
    // Rebuilding happens only when the rows differ or no content exists; unchanged rows just
    // reword the footer.
    if (shown_ && *shown_ == rows && content_) {
        // The rows stand; the own key may have been switched since.
        showPrivacyNote();
        return;
    }
    shown_ = rows;
    // Deleting the content deletes every row and section inside it, the folder section too, so its
    // pointer is cleared along with it.
    delete content_;
    content_ = nullptr;
    folderSection_ = nullptr;
    if (run) {
        // The footer is worded after `rebuild` because the folder section has just been made anew.
        rebuild(rows);
        showPrivacyNote();
        // Made while the tab may already be on screen: shown with it.
        content_->show();
    }
}

void PapersSections::rebuild(const std::vector<PaperRow>& rows) {
    content_ = new QWidget(this);
    auto* sections = new QVBoxLayout(content_);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(6);
    layout_->addWidget(content_);
    // Adds a titled section below the ones already made, in call order.
    auto section = [&](const QString& header, const char* name) {
        auto* made = new ResultSection(content_);
        made->setObjectName(name);
        made->setHeader(header);
        sections->addWidget(made);
        return made;
    };
    // With no rows, a single "none" section is shown, and the folder section still follows.
    if (rows.empty()) {
        auto* none = plainLabel(uiText("papers.none"), content_);
        none->setObjectName("ui.papers.none");
        setTextColour(*none, tintColour(Tint::secondary, palette()));
        section({}, "ui.papers.section.none")->rows()->addWidget(none);
    }
    std::vector<const PaperRow*> missing, read;
    // Every status other than read, `notInBibliography` included, goes under missing, each group
    // keeping the rows' order.
    for (const auto& row : rows) (row.status == PaperRow::Status::read ? read : missing).push_back(&row);
    if (!missing.empty()) {
        auto* holder = section(QString::fromStdString(localizedFormat("papers.section.missing",
                                                                      {static_cast<std::int64_t>(missing.size())})),
                               "ui.papers.section.missing");
        holder->setFooter(uiText("papers.section.missing.footer"));
        for (const PaperRow* row : missing) {
            // The key is captured by value, and `onPick_` is read at click time, so setting it
            // after the build still works.
            auto pick = [this, key = row->key] {
                if (onPick_) onPick_(PapersPick::pdf(key));
            };
            holder->rows()->addWidget(paperRow(*row, open_, pick, holder));
        }
    }
    if (!read.empty()) {
        auto* holder = section(
            QString::fromStdString(localizedFormat("papers.section.read", {static_cast<std::int64_t>(read.size())})),
            "ui.papers.section.read");
        // Read rows get an empty pick action and so no pick button.
        for (const PaperRow* row : read) holder->rows()->addWidget(paperRow(*row, open_, {}, holder));
    }
    auto* folder = section({}, "ui.papers.section.folder");
    auto* add = new QPushButton(symbolIcon("folder.badge.plus"), uiText("papers.add_folder"), folder);
    add->setObjectName("ui.papers.add_folder");
    connect(add, &QPushButton::clicked, this, [this] {
        if (onPick_) onPick_(PapersPick::folder());
    });
    folder->rows()->addWidget(add, 0, Qt::AlignLeading);
    // Its footer: where the papers' texts go (showPrivacyNote).
    folder->footer()->setObjectName("ui.papers.privacy");
    folderSection_ = folder;
    // The stretch keeps the sections packed at the top.
    sections->addStretch();
}

void PapersSections::showPrivacyNote() {
    if (!folderSection_) return;
    // Uses the injected state when one is set, otherwise the current own-key state.
    const int state = privacyState_ ? privacyState_() : ownKeyPrivacyState();
    folderSection_->setFooter(QString::fromStdString(papersPrivacyNote(state)));
}

void PapersSections::showEvent(QShowEvent* event) {
    // The own key may have changed while the tab was hidden, so the footer is worded again each
    // time it is shown.
    showPrivacyNote();
    QWidget::showEvent(event);
}

}  // namespace QuorlatCheck
