/*
 * Builds the general settings page in four sections. Each control reads its current value from
 * SettingsStore or AppLanguageStore when it is built and writes back through a connected lambda.
 * The stores and observability are held by reference, so they must outlive the page. A language
 * change passes closeSettings on to the language store. Appearance, look-up and sharing changes
 * take effect at once, and an appearance change is also sent as a usage signal.
 */
#include "QuorlatCheck/Shell/GeneralSettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "QuorlatCheck/App/AppLanguageStore.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Observability/CheckObservability.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/AppearancePalettes.h"
#include "QuorlatCheck/Shell/Controls.h"
#include "QuorlatCheck/Support/AppFolders.h"

namespace QuorlatCheck {

namespace {

QLabel* header(std::string_view key, QWidget* parent) {
    auto* label = new QLabel(localizedText(key), parent);
    // Factor 1.0 keeps the inherited size and only makes the header bold.
    setFontSize(label, 1.0, true);
    return label;
}

// A footer of the interface's own text, which may carry inline Markdown.
QLabel* footer(std::string_view key, QWidget* parent) {
    auto* label = wrappingLabel(QString::fromStdString(localizedMarkdown(key)), parent);
    // The localized Markdown is shown as rich text, with its links opened externally, at 90
    // percent of the inherited size.
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    setFontSize(label, 0.9);
    return label;
}

}  // namespace

GeneralSettingsPage::GeneralSettingsPage(SettingsStore& settings, AppLanguageStore& languages,
                                         CheckObservability& observability, std::function<void()> closeSettings,
                                         QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      languages_(languages),
      observability_(observability),
      closeSettings_(std::move(closeSettings)) {
    setObjectName("ui.settings.general");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    layout->addWidget(header("settings.language", this));
    auto* language = new QComboBox(this);
    language->setObjectName("ui.settings.language");
    language->setAccessibleName(localizedText("settings.language"));
    // The first item carries an empty code, which stands for following the system language.
    language->addItem(localizedText("settings.language.system"), QString());
    // The item text is the native name and the item data is the code. The view's size is passed
    // explicitly because a string_view need not end in a null character.
    for (AppLanguage each : AppLanguage::byNativeName())
        language->addItem(QString::fromUtf8(each.nativeName().data(), static_cast<qsizetype>(each.nativeName().size())),
                          QString::fromUtf8(each.code().data(), static_cast<qsizetype>(each.code().size())));
    // With no chosen language, index 0 (the system item) stays current. If findData finds no
    // matching code it returns -1, which leaves nothing selected.
    if (const auto& chosen = languages_.chosen())
        language->setCurrentIndex(language->findData(
            QString::fromUtf8(chosen->code().data(), static_cast<qsizetype>(chosen->code().size()))));
    // activated fires only on a user's choice, not on the setCurrentIndex above, so building the
    // page stores and signals nothing.
    connect(language, &QComboBox::activated, this, [this, language](int index) {
        const QString code = language->itemData(index).toString();
        // The empty data of the first item becomes nullopt, which means following the system
        // language.
        languages_.choose(code.isEmpty() ? std::nullopt : AppLanguage::fromIdentifier(code.toStdString()),
                          closeSettings_);
    });
    layout->addWidget(language);
    layout->addWidget(footer("settings.language.footer", this));

    layout->addSpacing(10);
    layout->addWidget(header("settings.appearance", this));
    auto* appearance = new QComboBox(this);
    appearance->setObjectName("ui.settings.appearance");
    appearance->setAccessibleName(localizedText("settings.appearance"));
    for (Appearance each : allAppearances)
        appearance->addItem(localizedText(titleKey(each)), QString::fromStdString(rawValue(each)));
    // A missing or unreadable stored value is shown as system.
    const Appearance stored =
        appearanceFromRawValue(settings_.string(SettingsKey::appearance)).value_or(Appearance::system);
    appearance->setCurrentIndex(appearance->findData(QString::fromStdString(rawValue(stored))));
    connect(appearance, &QComboBox::activated, this, [this, appearance](int index) {
        const std::string raw = appearance->itemData(index).toString().toStdString();
        // Picking the value that is already stored writes, applies and signals nothing.
        if (raw == settings_.string(SettingsKey::appearance)) return;
        settings_.set(SettingsKey::appearance, raw);
        // Applied right after it is stored, so the whole application changes without a restart.
        applyAppearance(raw);
        observability_.sendSignal("Check.Settings.changed", {{"setting", "appearance"}, {"value", raw}});
    });
    layout->addWidget(appearance);

    // What may leave the machine: both stay off until the user switches
    // them on.
    layout->addSpacing(10);
    auto* lookUp = new QCheckBox(localizedText("settings.look_up_online"), this);
    lookUp->setObjectName("ui.settings.lookUp");
    // setChecked runs before the connect, so the initial value is not written back through
    // toggled, which also fires for changes made in code.
    lookUp->setChecked(settings_.boolean(SettingsKey::lookUpOnline));
    connect(lookUp, &QCheckBox::toggled, this, [this](bool on) { settings_.set(SettingsKey::lookUpOnline, on); });
    layout->addWidget(lookUp);
    layout->addWidget(footer("settings.look_up_online.footer", this));

    layout->addSpacing(10);
    auto* share = new QCheckBox(localizedText("settings.share_usage"), this);
    share->setObjectName("ui.settings.share");
    share->setChecked(settings_.boolean(SettingsKey::shareUsage));
    connect(share, &QCheckBox::toggled, this, [this](bool on) {
        settings_.set(SettingsKey::shareUsage, on);
        // The new value is stored before applyConsent runs.
        observability_.applyConsent();
    });
    layout->addWidget(share);
    layout->addWidget(footer("settings.share_usage.footer", this));
    // The stretch keeps the sections at the top of the page.
    layout->addStretch();
}

}  // namespace QuorlatCheck
