#pragma once
// The settings that exist before the user has touched anything, registered
// at start-up before anything reads a setting.

#include "QuorlatCheck/Settings/SettingsStore.h"

namespace QuorlatCheck {

namespace SettingsKey {
inline constexpr char lookUpOnline[] = "check.lookUpOnline";          // false: references checked offline
inline constexpr char useModel[] = "check.useModel";                  // true: run the model stage
inline constexpr char shareUsage[] = "check.shareUsage";              // false: no crash or usage reports
inline constexpr char welcomeSeen[] = "check.welcomeSeen";            // false: welcome screen not completed
inline constexpr char readingGuideSeen[] = "check.readingGuideSeen";  // false: reading guide not shown
inline constexpr char appearance[] = "check.appearance";              // "system", "light" or "dark"
// No registered default: the interface language chosen ("de", "pt-BR");
// absent while the interface follows the system.
inline constexpr char uiLanguage[] = "check.uiLanguage";
}  // namespace SettingsKey

// Registers the six defaults in `store` (the standard store when none is
// given). Safe to call again: the same values are registered.
void registerDefaultSettings(SettingsStore& store);
void registerDefaultSettings();

}  // namespace QuorlatCheck
