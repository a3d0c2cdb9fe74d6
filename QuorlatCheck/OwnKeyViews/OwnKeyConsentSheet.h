#pragma once
// The sheet that asks, once per provider, before manuscript sentences go to
// the hosted model service with the user's own key: a heading with a lead,
// six points (what is sent, what is not, the account, no relay, the cost,
// the policy), and agree or cancel. Window-modal over its parent; agreeing
// closes it and then runs the agree action, at most once however often the
// button is pressed; any other way of closing it runs nothing.
#include <QDialog>
#include <functional>
#include <string>

class QPushButton;

namespace QuorlatCheck {

class OwnKeyConsentSheet : public QDialog {
    Q_OBJECT
public:
    OwnKeyConsentSheet(const std::string& providerName, std::function<void()> onAgree, QWidget* parent);
    // Makes the sheet, shows it window-modal and frees it when it closes.
    static OwnKeyConsentSheet* present(const std::string& providerName, std::function<void()> onAgree, QWidget* parent);
    QPushButton& agreeButton() const noexcept { return *agree_; }
    QPushButton& cancelButton() const noexcept { return *cancel_; }

private:
    void agree();

    std::function<void()> onAgree_;
    bool agreed_ = false;
    QPushButton* agree_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace QuorlatCheck
