#pragma once
// Where the application keeps its own files: one folder in the user's data
// area ($XDG_DATA_HOME/QuorlatCheck, by default ~/.local/share/QuorlatCheck)
// with fixed sub-folders and files. The location calls only compute paths:
// nothing is cached and nothing on disk is touched; the writers create what
// they need (createFolder). Safe from any thread.

#include "QuorlatCheck/Support/UUID.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace QuorlatCheck {

// The application folder with `name` appended as a folder.
std::filesystem::path appSupportFolder(std::string_view name);
// "models": the on-device judging model (kept out of backups).
std::filesystem::path modelsFolder();
// "samples-v1": the built-in sample's trail.
std::filesystem::path samplesFolder();
// "family-texts": paper texts received from sibling applications.
std::filesystem::path familyTextsFolder();
// "recents.json": the recent manuscripts.
std::filesystem::path recentsFileURL();
// "health-cache.json": the persistent cache of online health answers.
std::filesystem::path healthCacheFileURL();
// "manuscripts/<UUID>/": one work folder per recent manuscript.
std::filesystem::path manuscriptFolder(const UUID& id);
// The user's settings, in the configuration area rather than the data area:
// $XDG_CONFIG_HOME/QuorlatCheck/settings.json (by default
// ~/.config/QuorlatCheck/settings.json).
std::filesystem::path settingsFileURL();

// Creates the folder with all missing parents (an existing folder is no
// error); throws std::filesystem::filesystem_error when it cannot. With
// `excludedFromBackup`, then marks it for backup tools
// (user.xdg.robots.backup = "false"), ignoring a failure to mark.
void createFolder(const std::filesystem::path& folder, bool excludedFromBackup);

// The colour scheme setting ("check.appearance").
enum class Appearance { system, light, dark };
inline constexpr Appearance allAppearances[] = {Appearance::system, Appearance::light, Appearance::dark};
std::optional<Appearance> appearanceFromRawValue(std::string_view raw);
std::string rawValue(Appearance appearance);
// "settings.appearance." followed by the raw value.
std::string titleKey(Appearance appearance);

}  // namespace QuorlatCheck
