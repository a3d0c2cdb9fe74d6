#pragma once
// The devices page: Quorlat Check on tablets and phones, with the link to
// the application's product page.

#include "QuorlatCheck/SettingsWindow/SettingsForm.h"
#include "QuorlatCheck/SettingsWindow/SettingsServices.h"

namespace QuorlatCheck {

class DevicesPage : public SettingsForm {
    Q_OBJECT
public:
    DevicesPage(const SettingsServices& services, QWidget* parent = nullptr);
};

}  // namespace QuorlatCheck
