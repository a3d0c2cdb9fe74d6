/*
 * Turns one reference-health finding into a small widget: a tinted headline, an optional detail
 * line, a block per differing field, a copyable suggested DOI and a link to the editorial notice.
 * The free functions pick each piece from the finding alone, so they can be used without building
 * the widget. Links open through the LinkOpener passed in, which lets a caller supply something
 * other than desktopLinkOpener.
 */
#include "QuorlatCheck/Results/FindingView.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Results/Symbols.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

using ReferenceHealth::Finding;
using ReferenceHealth::Notice;
using ReferenceHealth::Severity;

LinkOpener desktopLinkOpener() {
    // Whether the desktop managed to open the address is not passed back to the caller.
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

std::string findingTitleKey(const Finding& finding) {
    // Only a retraction whose notice is a withdrawal or a removal is titled withdrawn; a
    // retraction with no notice, or with another kind of notice, keeps its kind's own key.
    if (finding.kind == Finding::Kind::retracted && finding.notice &&
        (finding.notice->kind == Notice::Kind::withdrawal || finding.notice->kind == Notice::Kind::removal))
        return "finding.withdrawn";
    return "finding." + std::string(QuorlatSupport::rawValue(finding.kind));
}

std::string_view findingSymbol(Finding::Kind kind) {
    using K = Finding::Kind;
    // Several kinds share a symbol: the three not-found kinds, concern with unconfirmed
    // retraction, and undefined with unused keys. The colour, which comes from severity, is chosen
    // separately.
    switch (kind) {
        case K::notFound:
        case K::doiNotFound:
        case K::doiPointsElsewhere: return "questionmark.diamond.fill";
        case K::uncertainMatch: return "questionmark.circle";
        case K::metadataDiffers: return "arrow.left.arrow.right";
        case K::missingDOI: return "link.badge.plus";
        case K::retracted: return "exclamationmark.octagon.fill";
        case K::concern:
        case K::retractionUnconfirmed: return "exclamationmark.triangle.fill";
        case K::corrected: return "pencil.circle";
        case K::duplicate: return "square.on.square";
        case K::undefinedKey:
        case K::unusedKey: return "key";
    }
    // Reached only for a kind value outside the listed cases.
    return "questionmark.circle";
}

Tint severityTint(Severity severity) {
    switch (severity) {
        case Severity::info: return Tint::secondary;
        case Severity::low: return Tint::primary;
        case Severity::medium: return Tint::orange;
        case Severity::high: return Tint::red;
    }
    return Tint::primary;
}

// Collects up to two parts in a fixed order and joins them with single spaces. A
// retraction-unconfirmed finding with a dated notice gives the date sentence, a space, then the
// explanation. A finding with no dated notice and of any other kind gives nothing, so the view
// adds no detail line.
std::optional<std::string> findingDetail(const Finding& finding) {
    std::vector<std::string> parts;
    if (finding.notice && finding.notice->date)
        parts.push_back(localizedFormat("finding.date", {*finding.notice->date}));
    if (finding.kind == Finding::Kind::notFound) parts.push_back(localized("finding.not_found.detail"));
    if (finding.kind == Finding::Kind::retractionUnconfirmed)
        parts.push_back(localized("finding.retraction_unconfirmed.detail"));
    if (parts.empty()) return std::nullopt;
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) joined += " " + parts[i];
    return joined;
}

std::optional<QUrl> noticeLink(std::string_view doi, std::string_view resolver) {
    // An empty DOI would leave only the resolver's root, so it yields nothing.
    if (doi.empty()) return std::nullopt;
    const QByteArray path =
        QUrl::toPercentEncoding(QString::fromUtf8(doi.data(), static_cast<qsizetype>(doi.size())), "/");
    const QUrl url = QUrl::fromEncoded(QByteArray(resolver.data(), static_cast<qsizetype>(resolver.size())) + path,
                                       QUrl::StrictMode);
    // The check is made on the finished address rather than on its parts, so a resolver that is
    // not https, has no host, or carries a query or fragment is refused too.
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

FindingView::FindingView(const Finding& finding, LinkOpener open, QWidget* parent) : QWidget(parent) {
    setObjectName("ui.finding." + QString::fromLatin1(QuorlatSupport::rawValue(finding.kind).data()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* title = nullptr;
    auto* headline = symbolLabel(findingSymbol(finding.kind), uiText(findingTitleKey(finding)),
                                 tintColour(severityTint(finding.severity), palette()), this, &title);
    headline->setObjectName("ui.finding.title");
    title->setObjectName("ui.finding.title.text");
    scaleFont(*headline, 0.95, true);
    layout->addWidget(headline);
    const QColor secondary = tintColour(Tint::secondary, palette());
    if (auto detail = findingDetail(finding)) {
        auto* label = plainLabel(QString::fromStdString(*detail), this);
        label->setObjectName("ui.finding.detail");
        scaleFont(*label, 0.85);
        setTextColour(*label, secondary);
        layout->addWidget(label);
    }
    // Each differing field becomes a block: the field's localized name, then our value and the
    // online record's value, each as a localized sentence.
    for (const auto& difference : finding.differences) {
        auto* block = new QWidget(this);
        block->setObjectName("ui.finding.difference");
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        auto* field =
            plainLabel(uiText("health.field." + std::string(QuorlatSupport::rawValue(difference.field))), block);
        scaleFont(*field, 0.85, true);
        lines->addWidget(field);
        for (const auto& [key, value] :
             {std::pair{"health.diff.ours", &difference.ours}, std::pair{"health.diff.theirs", &difference.theirs}}) {
            auto* line = plainLabel(QString::fromStdString(localizedFormat(key, {*value})), block);
            scaleFont(*line, 0.85);
            lines->addWidget(line);
        }
        // Every label in the block, the field name included, is recoloured secondary after it has
        // been made.
        for (auto* label : block->findChildren<QLabel*>()) setTextColour(*label, secondary);
        layout->addWidget(block);
    }
    if (finding.suggestedDOI) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* doi = plainLabel(QString::fromStdString(*finding.suggestedDOI), this);
        doi->setObjectName("ui.finding.doi");
        doi->setWordWrap(false);
        doi->setFont(QFont("monospace"));
        scaleFont(*doi, 0.85);
        doi->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(doi);
        auto* copy = new QToolButton(this);
        copy->setObjectName("ui.finding.copy_doi");
        copy->setAutoRaise(true);
        copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        copy->setIcon(symbolIcon("doc.on.doc"));
        copy->setText(uiText("health.copy_doi"));
        const QString value = QString::fromStdString(*finding.suggestedDOI);
        // The lambda captures the DOI string by value, so copying does not depend on the finding
        // outliving the view.
        connect(copy, &QToolButton::clicked, this, [value] { QGuiApplication::clipboard()->setText(value); });
        row->addWidget(copy);
        row->addStretch();
        layout->addLayout(row);
    }
    // A notice without a DOI, or whose DOI gives no valid https address, shows no link.
    if (finding.notice && finding.notice->noticeDOI) {
        if (auto url = noticeLink(*finding.notice->noticeDOI)) {
            auto* link = new QToolButton(this);
            link->setObjectName("ui.finding.notice_link");
            link->setAutoRaise(true);
            link->setText(uiText("health.notice_link"));
            // The full address is shown as the tooltip and kept in the url property, so it can be
            // seen before opening.
            link->setToolTip(url->toString());
            link->setProperty("url", *url);
            connect(link, &QToolButton::clicked, this, [open, url = *url] {
                // An empty opener makes the link do nothing when clicked.
                if (open) open(url);
            });
            layout->addWidget(link, 0, Qt::AlignLeading);
        }
    }
}

}  // namespace QuorlatCheck
