#pragma once
// The settings' general page: the interface language (following the
// system, or one of the languages by native name), the appearance, and the
// privacy choices: the online look-up of reference details and the sharing
// of usage and crash reports, with what happens to the manuscript's text.
// A language change goes to the interface-language store, which closes the
// settings, applies the language and has them reopened; an appearance
// change is stored and applied at once; a sharing change applies consent.

#include <functional>

#include "QuorlatCheck/SettingsWindow/SettingsForm.h"

namespace QuorlatCheck {

class AppLanguageStore;
class CheckObservability;
class SettingsStore;

class GeneralSettingsPage : public SettingsForm {
    Q_OBJECT
public:
    GeneralSettingsPage(SettingsStore& settings, AppLanguageStore& languages, CheckObservability& observability,
                        std::function<void()> closeSettings, QWidget* parent = nullptr);

Q_SIGNALS:
    // A new appearance was stored and applied to the application.
    void appearanceChanged();

private:
    SettingsStore& settings_;
    AppLanguageStore& languages_;
    CheckObservability& observability_;
    std::function<void()> closeSettings_;
};

}  // namespace QuorlatCheck
