#include "QuorlatCheck/OwnKeyViews/OwnKeyReportView.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKey/OwnKeyWording.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyViewParts.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

namespace {

constexpr double footnote = 0.85;

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

OwnKeyReportView::OwnKeyReportView(std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), openSettings_(std::move(openSettings)), lines_(new QVBoxLayout(this)) {
    setObjectName("ui.ownkey.report_view");
    lines_->setContentsMargins(0, 2, 0, 2);
    lines_->setSpacing(8);
}

void OwnKeyReportView::setInputs(const Inputs& inputs) {
    if (shown_ && inputs == inputs_) return;
    inputs_ = inputs;
    shown_ = true;
    rebuild();
}

void OwnKeyReportView::rebuild() {
    while (QLayoutItem* item = lines_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once; freed once the event that may have
            // come from it has ended.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const auto& report = inputs_.report;
    const std::optional<CheckCore::OwnKeyFailure> failure = report.mainFailure();
    const auto add = [this](QWidget* line, const char* name) {
        line->setObjectName(name);
        lines_->addWidget(line);
        line->show();
    };

    // 1. Progress or outcome.
    if (inputs_.running) {
        add(tintedLine(text(localizedFormat("ownkey.run.spent", {ownKeyAmount(report.spentUSD)})), Tint::secondary,
                       this, footnote),
            "ui.ownkey.spent");
    } else {
        if (inputs_.sent != 0) {
            if (report.answered > 0 || !failure)
                add(tintedLine(text(localizedFormat("ownkey.report.done", {report.answered, inputs_.modelName,
                                                                           ownKeyAmount(report.spentUSD)})),
                               Tint::primary, this),
                    "ui.ownkey.report");
        } else if (inputs_.reused >= 1) {
            add(tintedLine(text(localized("ownkey.report.nothing_sent")), Tint::primary, this),
                "ui.ownkey.report.nothing_sent");
        }
        if (inputs_.reused >= 1)
            add(tintedLine(text(localizedFormat("ownkey.report.reused", {inputs_.reused})), Tint::secondary, this),
                "ui.ownkey.report.reused");
    }

    // 2. The failure and the way out.
    if (failure) {
        const QString message = text(ownKeyFailureMessage(*failure));
        QWidget* label = symbolLine("exclamationmark.triangle.fill", message, Tint::orange, this);
        label->setProperty("value", QString::fromUtf8(QuorlatSupport::rawValue(*failure).data()));
        label->setAccessibleDescription(QString::fromUtf8(QuorlatSupport::rawValue(*failure).data()));
        add(label, "ui.ownkey.error");
        if (CheckCore::needsSettings(*failure)) {
            auto* button = new QPushButton(text(localized("ownkey.report.open_settings")), this);
            connect(button, &QPushButton::clicked, this, [this] {
                if (openSettings_) openSettings_();
            });
            lines_->addWidget(button, 0, Qt::AlignLeading);
            button->setObjectName("ui.ownkey.error.settings");
            button->show();
        } else if (!inputs_.running) {
            add(tintedLine(text(localized("ownkey.report.retry_later")), Tint::secondary, this, footnote),
                "ui.ownkey.report.retry_later");
        }
    }

    // 3. The limit that held requests back.
    if (report.skippedByLimit >= 1 && report.capUSD)
        add(tintedLine(text(localizedFormat("ownkey.report.limit", {ownKeyAmount(*report.capUSD)})), Tint::orange,
                       this),
            "ui.ownkey.report.limit");

    // 4. The sentences that kept their rule verdict.
    if (!inputs_.running && report.fellBack() >= 1)
        add(tintedLine(text(localizedFormat("ownkey.report.fell_back", {report.fellBack()})), Tint::secondary, this,
                       footnote),
            "ui.ownkey.report.fell_back");
}

}  // namespace QuorlatCheck
