#pragma once
// The settings section of the own key: switch it on or off, choose the
// provider and the model, store, test and remove the API key, open the
// provider's key page and choose the spending limit per run. Shows what its
// OwnKeySetupModel reads and calls its operations; empty where the own key
// is not offered. The key itself is never shown: the stored key appears
// only masked, and the field that takes it hides what is typed and is
// emptied by every save.
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "QuorlatCheck/Results/FindingView.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace QuorlatCheck {

class OwnKeySetupModel;
class SettingsStore;

class OwnKeySettingsSection : public QWidget {
    Q_OBJECT
public:
    // The section over the standard model on `defaults` (null: the
    // standard settings); `open` opens the key page (empty: the desktop's
    // handler).
    static OwnKeySettingsSection* make(SettingsStore* defaults = nullptr, QWidget* parent = nullptr,
                                       LinkOpener open = {});
    // The section over `model`, which it takes as its child.
    OwnKeySettingsSection(OwnKeySetupModel* model, LinkOpener open, QWidget* parent = nullptr);

    OwnKeySetupModel& model() const noexcept { return *model_; }
    // The delete confirmation while it is shown.
    QMessageBox* deleteConfirmation() const noexcept { return confirmation_; }

private:
    void build();
    void refresh();
    void askDelete();

    OwnKeySetupModel* model_;
    LinkOpener open_;
    QCheckBox* enabled_ = nullptr;
    QComboBox* provider_ = nullptr;
    QComboBox* modelPicker_ = nullptr;
    QLabel* modelNote_ = nullptr;
    QWidget* masked_ = nullptr;
    QLabel* maskedValue_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* notice_ = nullptr;
    QPushButton* test_ = nullptr;
    QProgressBar* testing_ = nullptr;
    QWidget* result_ = nullptr;
    QLabel* invalid_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* keyPage_ = nullptr;
    QComboBox* limit_ = nullptr;
    QLabel* footerPrivacy_ = nullptr;
    QLabel* footerCost_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    QString resultShown_;
    bool refreshing_ = false;
};

}  // namespace QuorlatCheck
