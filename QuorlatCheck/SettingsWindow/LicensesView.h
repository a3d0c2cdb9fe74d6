#pragma once
// The licences page: each component this build ships or downloads, with
// its licence summary, opening to the licence's full text; then the
// attribution lines of the sample manuscript's papers.

#include "QuorlatCheck/SettingsWindow/OpenSourceLicenses.h"
#include "QuorlatCheck/SettingsWindow/SettingsForm.h"

class QPlainTextEdit;

namespace QuorlatCheck {

class LicensesView : public SettingsForm {
    Q_OBJECT
public:
    explicit LicensesView(QWidget* parent = nullptr);

    // The page of one component's licence text: monospaced, read-only,
    // selectable; empty when the text is missing or not UTF-8.
    static QPlainTextEdit* licensePage(const OpenSourceLicenses::Component& component, QWidget* parent = nullptr);
};

}  // namespace QuorlatCheck
