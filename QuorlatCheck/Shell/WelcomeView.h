#pragma once
// The welcome screen of a first launch: what the application does, the
// sample and open buttons, and the usage-reporting choice.

#include <QWidget>
#include <cstdint>

namespace QuorlatCheck {

class AppModel;
class SettingsStore;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    WelcomeView(AppModel& app, SettingsStore& settings, std::uint64_t memory, QWidget* parent = nullptr);

    void trySample();
    void openManuscript();

Q_SIGNALS:
    // The welcome screen was left: the user's answer on sharing usage and
    // crash reports stands (consent is applied again).
    void left();

private:
    void leave();

    AppModel& app_;
    SettingsStore& settings_;
};

}  // namespace QuorlatCheck
