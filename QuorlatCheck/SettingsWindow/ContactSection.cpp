#include "QuorlatCheck/SettingsWindow/ContactSection.h"

#include <QLabel>
#include <QPushButton>

#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Shell/Controls.h"

namespace QuorlatCheck {

ContactSection::ContactSection(const SettingsServices& services, QWidget* parent)
    : FormSection(localizedText("help.contact.header"), localizedText("help.contact.footer"), parent) {
    setObjectName("ui.contact");
    // Composed as the section is drawn, in the interface language in force.
    const std::string mail = supportMailURL(services.appInfo, services.device(), UILanguage::language().code());
    addRow(linkButton(localizedText("help.contact.mail"), "mail-send", "ui.contact.mail",
                      QUrl(QString::fromStdString(mail), QUrl::StrictMode), services.openURL, this));
    auto* address = selectableLabel(QString::fromStdString(services.appInfo.supportAddress), this);
    address->setObjectName("ui.contact.address");
    setFontSize(address, 0.9);
    setSecondary(address);
    addRow(address);
}

}  // namespace QuorlatCheck
