#pragma once
// The own-key part of the manuscript screen, present on every tab. By the
// state of the check run it shows the note on the judging plan (the own key
// in use with its model, or why it is not used), the cost confirmation card
// while the run waits for the go-ahead, or the report once sending began.
// Its buttons answer the waiting confirmation (asking for consent first
// when it is missing), decline the own key so that the check runs again
// without it, and open the own-key page of the settings.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "CheckCore/Judges/OwnKeyQuote.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace QuorlatCheck {

class AppModel;
class CheckRun;
class OwnKeyReportView;

// The cost confirmation: what will be sent, the answers taken over, the
// estimate, the most the run can spend, and send or use the on-device
// model instead. The two buttons stand side by side when both fit, else
// one above the other; send comes first either way.
class OwnKeyConfirmCard : public QWidget {
    Q_OBJECT
public:
    OwnKeyConfirmCard(std::function<void()> onSend, std::function<void()> onDevice, QWidget* parent = nullptr);
    void setQuote(const CheckCore::OwnKeyQuote& quote);
    QPushButton& sendButton() const noexcept { return *send_; }
    QPushButton& deviceButton() const noexcept { return *device_; }
    // Whether the buttons stand in a row.
    bool buttonsInRow() const noexcept { return inRow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrangeButtons();

    QVBoxLayout* lines_;
    QWidget* buttons_;
    QBoxLayout* buttonRow_;
    QPushButton* send_;
    QPushButton* device_;
    std::optional<CheckCore::OwnKeyQuote> quote_;
    bool inRow_ = true;
};

// The limit line's text key, amount and whether it warns, for a quote.
struct OwnKeyLimitLine {
    const char* key;  // "ownkey.confirm.over_limit" or "ownkey.confirm.cap"
    double amount;
    bool warns;
};
OwnKeyLimitLine ownKeyLimitLine(const CheckCore::OwnKeyQuote& quote);

class OwnKeyRunSection : public QWidget {
    Q_OBJECT
public:
    // `askConsent` presents the consent sheet.
    OwnKeyRunSection(AppModel& app, std::function<void()> askConsent, QWidget* parent = nullptr);
    // Follows `run` (null: shows nothing); call refresh() after its changes.
    void setRun(CheckRun* run);
    void refresh();

    // The card's actions and the settings action, as the buttons run them.
    void send();
    void useDevice();
    void openSettings();

private:
    AppModel& app_;
    std::function<void()> askConsent_;
    QPointer<CheckRun> run_;
    QWidget* plan_;
    QWidget* planLine_ = nullptr;
    QPushButton* planSettings_;
    std::string planShown_;
    OwnKeyConfirmCard* card_;
    OwnKeyReportView* report_;
};

}  // namespace QuorlatCheck
