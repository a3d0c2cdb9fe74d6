#include "QuorlatCheck/SettingsWindow/LicensesView.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "QuorlatCheck/SettingsWindow/SettingsNavigation.h"
#include "QuorlatCheck/Shell/Controls.h"

namespace QuorlatCheck {

LicensesView::LicensesView(QWidget* parent) : SettingsForm("ui.settings.licensesPage", parent) {
    FormSection* components = addSection();
    const auto& table = OpenSourceLicenses::components();
    for (std::size_t index = 0; index < table.size(); ++index) {
        const OpenSourceLicenses::Component& component = table[index];
        auto* row = new QPushButton(components);
        row->setObjectName(QString("ui.licenses.%1").arg(index));
        row->setFlat(true);
        row->setProperty("resource", QString::fromStdString(component.resource));
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(4, 4, 4, 4);
        stack->setSpacing(2);
        auto* name = new QLabel(QString::fromStdString(component.name), row);
        name->setTextFormat(Qt::PlainText);
        stack->addWidget(name);
        auto* summary = wrappingLabel(QString::fromStdString(component.license), row);
        summary->setTextFormat(Qt::PlainText);
        setFontSize(summary, 0.85);
        setSecondary(summary);
        stack->addWidget(summary);
        row->setMinimumHeight(row->sizeHint().height() + name->sizeHint().height() + summary->sizeHint().height());
        row->setAccessibleName(name->text());
        connect(row, &QPushButton::clicked, this, [this, component] {
            if (SettingsNavigation* navigation = SettingsNavigation::of(this))
                navigation->push(licensePage(component), QString::fromStdString(component.name));
        });
        components->addRow(row);
    }

    FormSection* sample = addSection(localizedText("licenses.sample"), localizedText("licenses.sample.footer"));
    for (const std::string& line : OpenSourceLicenses::sampleCitations()) {
        auto* label = selectableLabel(QString::fromStdString(line), sample);
        label->setWordWrap(true);
        setFontSize(label, 0.9);
        sample->addRow(label);
    }
}

QPlainTextEdit* LicensesView::licensePage(const OpenSourceLicenses::Component& component, QWidget* parent) {
    auto* page = new QPlainTextEdit(parent);
    page->setObjectName("ui.licenses.text");
    page->setReadOnly(true);
    page->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    page->setFont(font);
    page->setPlainText(QString::fromStdString(OpenSourceLicenses::licenseText(component.resource)));
    return page;
}

}  // namespace QuorlatCheck
