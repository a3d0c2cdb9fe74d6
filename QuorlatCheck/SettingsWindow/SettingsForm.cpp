#include "QuorlatCheck/SettingsWindow/SettingsForm.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "QuorlatCheck/Shell/Controls.h"

namespace QuorlatCheck {

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent) : QFrame(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    if (!header.isEmpty()) {
        header_ = wrappingLabel(header, this);
        header_->setTextFormat(Qt::PlainText);
        header_->setObjectName("ui.settings.section.header");
        setFontSize(header_, 0.95, true);
        column_->addWidget(header_);
    }
    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::StyledPanel);
    rows_ = new QVBoxLayout(box);
    rows_->setContentsMargins(12, 8, 12, 8);
    rows_->setSpacing(8);
    column_->addWidget(box);
    if (!footer.isEmpty()) setFooter({footer});
}

void FormSection::addRow(QWidget* row) { rows_->addWidget(row); }

void FormSection::setFooter(const QStringList& texts) {
    delete footer_;
    footer_ = new QWidget(this);
    footer_->setObjectName("ui.settings.section.footer");
    auto* stack = new QVBoxLayout(footer_);
    stack->setContentsMargins(4, 0, 4, 0);
    stack->setSpacing(6);
    for (const QString& text : texts) {
        auto* label = wrappingLabel(text, footer_);
        label->setTextFormat(Qt::PlainText);
        setFontSize(label, 0.9);
        setSecondary(label);
        stack->addWidget(label);
    }
    column_->addWidget(footer_);
}

SettingsForm::SettingsForm(const char* objectName, QWidget* parent) : QScrollArea(parent) {
    setObjectName(objectName);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    content_ = new QWidget(this);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(16, 12, 16, 16);
    column_->setSpacing(18);
    column_->addStretch();
    setWidget(content_);
}

FormSection* SettingsForm::addSection(const QString& header, const QString& footer) {
    auto* section = new FormSection(header, footer, content_);
    addPart(section);
    return section;
}

void SettingsForm::addPart(QWidget* part) {
    part->setParent(content_);
    column_->insertWidget(column_->count() - 1, part);
}

QWidget* valueRow(const QString& title, const QString& value, const char* objectName, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title, row);
    titleLabel->setTextFormat(Qt::PlainText);
    line->addWidget(titleLabel);
    line->addStretch();
    auto* valueLabel = selectableLabel(value, row);
    valueLabel->setObjectName(objectName);
    setSecondary(valueLabel);
    line->addWidget(valueLabel);
    return row;
}

QPushButton* linkButton(const QString& title, const char* icon, const QString& objectName, const QUrl& url,
                        std::function<void(const QUrl&)> open, QWidget* parent) {
    auto* result = new QPushButton(icon ? QIcon::fromTheme(icon) : QIcon(), title, parent);
    result->setObjectName(objectName);
    result->setFlat(true);
    result->setCursor(Qt::PointingHandCursor);
    result->setProperty("url", url);
    result->setToolTip(url.toString());
    result->setStyleSheet("text-align: left; padding: 2px 0px;");
    QObject::connect(result, &QPushButton::clicked, result, [open = std::move(open), url] { open(url); });
    return result;
}

QLabel* selectableLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

void setSecondary(QWidget* widget) {
    // A role, not a colour: the text follows a change of appearance.
    widget->setForegroundRole(QPalette::PlaceholderText);
}

}  // namespace QuorlatCheck
