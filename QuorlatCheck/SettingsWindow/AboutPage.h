#pragma once
// The about page: the application's name, version and build; the contact
// section; the privacy policy, the terms and the open-source licences; and
// the update section.

#include "QuorlatCheck/SettingsWindow/SettingsForm.h"
#include "QuorlatCheck/SettingsWindow/SettingsServices.h"

namespace QuorlatCheck {

class AboutPage : public SettingsForm {
    Q_OBJECT
public:
    AboutPage(const SettingsServices& services, QWidget* parent = nullptr);
};

}  // namespace QuorlatCheck
