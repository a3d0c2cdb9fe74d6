#pragma once
// The settings' general page, as far as the application has it yet: the
// interface language (following the system, or one of the languages by
// native name), the appearance, the online look-up of reference details
// and the sharing of usage and crash reports.
// A language change goes to the interface-language store, which closes the
// settings, applies the language and has them reopened; an appearance
// change is stored and applied at once; a sharing change applies consent.

#include <QWidget>
#include <functional>

namespace QuorlatCheck {

class AppLanguageStore;
class CheckObservability;
class SettingsStore;

class GeneralSettingsPage : public QWidget {
    Q_OBJECT
public:
    GeneralSettingsPage(SettingsStore& settings, AppLanguageStore& languages, CheckObservability& observability,
                        std::function<void()> closeSettings, QWidget* parent = nullptr);

private:
    SettingsStore& settings_;
    AppLanguageStore& languages_;
    CheckObservability& observability_;
    std::function<void()> closeSettings_;
};

}  // namespace QuorlatCheck
