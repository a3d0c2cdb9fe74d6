#pragma once
// The troubleshooting page: the questions of things going wrong, two
// repairs (download the on-device model afresh; clear the reference-health
// cache, saying so only once it is cleared) and the contact section.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "QuorlatCheck/SettingsWindow/SettingsForm.h"
#include "QuorlatCheck/SettingsWindow/SettingsServices.h"

class QLabel;

namespace QuorlatCheck {

class TroubleshootingPage : public SettingsForm {
    Q_OBJECT
public:
    TroubleshootingPage(const SettingsServices& services, QWidget* parent = nullptr);

    // The repairs finished while the page is shown ("health").
    const std::set<std::string>& done() const noexcept { return done_; }

Q_SIGNALS:
    void healthCacheCleared(bool cleared);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void syncModelRepair();
    void clearHealthCache();
    void showHealthResult(bool cleared);

    SettingsServices services_;
    QPushButton* modelRepair_ = nullptr;
    QLabel* doneNote_ = nullptr;
    QLabel* failedNote_ = nullptr;
    std::set<std::string> done_;
};

}  // namespace QuorlatCheck
