#pragma once
// What the settings window and its pages work with. The application passes
// its shared objects; tests replace any of them. Members left empty take
// the application's own (see SettingsServices::completed()).

#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>

#include "QuorlatCheck/SettingsWindow/AppInfo.h"

class QWidget;

namespace QuorlatCheck {

class AppLanguageStore;
class AppModel;
class CheckObservability;
class JudgeModelStore;
class SettingsStore;
class UpdateClient;

struct SettingsServices {
    AppModel* app = nullptr;                      // required
    JudgeModelStore* model = nullptr;             // required
    SettingsStore* settings = nullptr;            // null: SettingsStore::standard()
    AppLanguageStore* languages = nullptr;        // null: AppLanguageStore::shared()
    CheckObservability* observability = nullptr;  // null: CheckObservability::shared()
    // The about page's update section; null: no section.
    UpdateClient* updates = nullptr;
    // Bytes of physical memory (default: the machine's).
    std::function<std::uint64_t()> memory;
    // Opens an address in the browser or the mail application (default:
    // QDesktopServices).
    std::function<void(const QUrl&)> openURL;
    // Empties the reference-health cache; true when no cached answer is left
    // to come back (default: the application's file cache).
    std::function<bool()> clearHealthCache;
    // The own key's region rule (default: the locale's region and the stored
    // country).
    std::function<bool()> mainland;
    // The own-key settings section for the own-key page's slot; empty: the
    // slot stays empty.
    std::function<QWidget*(QWidget* parent)> ownKeySection;
    AppInfo appInfo = AppInfo::standard();
    std::function<DeviceInfo()> device;  // default: DeviceInfo::current()
    // The pause between closing the settings and a quick action of the guide.
    std::chrono::milliseconds quickActionDelay{400};

    // These services with every empty member set to the application's own.
    SettingsServices completed() const;
    SettingsStore& settingsStore() const;
    AppLanguageStore& languageStore() const;
    CheckObservability& observabilityState() const;
};

}  // namespace QuorlatCheck
