#include "QuorlatCheck/OwnKeyViews/OwnKeyConsentSheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyViewParts.h"
#include "QuorlatCheck/Results/ResultSection.h"

namespace QuorlatCheck {

namespace {

struct Point {
    const char* key;
    bool namesProvider;
    const char* symbol;
};

constexpr std::array<Point, 6> points{{
    {"ownkey.consent.sent", true, "doc.text"},
    {"ownkey.consent.not_sent", false, "eye.slash"},
    {"ownkey.consent.account", true, "person.crop.circle"},
    {"ownkey.consent.no_relay", false, "lock"},
    {"ownkey.consent.cost", false, "dollarsign.circle"},
    {"ownkey.consent.policy", false, "building.columns"},
}};

QFrame* group(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(10);
    return frame;
}

}  // namespace

OwnKeyConsentSheet::OwnKeyConsentSheet(const std::string& providerName, std::function<void()> onAgree, QWidget* parent)
    : QDialog(parent), onAgree_(std::move(onAgree)) {
    setObjectName("ui.ownkey.consent");
    setWindowTitle(uiText("settings.own_key"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    // The heading and its lead.
    QFrame* heading = group(this);
    QWidget* title =
        symbolLine("exclamationmark.triangle.fill", uiText("ownkey.consent.title"), Tint::primary, heading, 1.0, true);
    title->setObjectName("ui.ownkey.consent.title");
    heading->layout()->addWidget(title);
    QLabel* lead = plainLabel(QString::fromStdString(localizedFormat("ownkey.consent.lead", {providerName})), heading);
    lead->setObjectName("ui.ownkey.consent.lead");
    heading->layout()->addWidget(lead);
    layout->addWidget(heading);

    // The six points, always in this order.
    QFrame* list = group(this);
    int index = 1;
    for (const Point& point : points) {
        const std::string text =
            point.namesProvider ? localizedFormat(point.key, {providerName}) : localized(point.key);
        QWidget* line = symbolLine(point.symbol, QString::fromStdString(text), Tint::primary, list, 0.95);
        line->setObjectName(QString("ui.ownkey.consent.point.%1").arg(index++));
        list->layout()->addWidget(line);
    }
    layout->addWidget(list);

    // The answers.
    auto* answers = new QHBoxLayout;
    answers->addStretch();
    cancel_ = new QPushButton(uiText("common.cancel"), this);
    cancel_->setObjectName("ui.ownkey.consent.cancel");
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    answers->addWidget(cancel_);
    agree_ = new QPushButton(uiText("ownkey.consent.agree"), this);
    agree_->setObjectName("ui.ownkey.consent.agree");
    QFont font = agree_->font();
    font.setWeight(QFont::DemiBold);
    agree_->setFont(font);
    agree_->setDefault(true);
    connect(agree_, &QPushButton::clicked, this, &OwnKeyConsentSheet::agree);
    answers->addWidget(agree_);
    layout->addLayout(answers);
}

OwnKeyConsentSheet* OwnKeyConsentSheet::present(const std::string& providerName, std::function<void()> onAgree,
                                                QWidget* parent) {
    auto* sheet = new OwnKeyConsentSheet(providerName, std::move(onAgree), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

void OwnKeyConsentSheet::agree() {
    // Once per presentation, after the sheet has closed.
    if (agreed_) return;
    agreed_ = true;
    agree_->setEnabled(false);
    std::function<void()> onAgree = std::move(onAgree_);
    onAgree_ = nullptr;
    accept();
    if (onAgree) onAgree();
}

}  // namespace QuorlatCheck
