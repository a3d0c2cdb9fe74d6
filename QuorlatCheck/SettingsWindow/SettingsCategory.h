#pragma once
// The categories of the settings window, in the order it lists them, with
// their raw values ("ownKey"), title keys and icons. The own-key category
// is left out in mainland China (the own key's region rule).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuorlatCheck {

enum class SettingsCategory { general, model, ownKey, guide, faq, troubleshooting, quorlat, devices, about };

inline constexpr std::array<SettingsCategory, 9> allSettingsCategories{
    SettingsCategory::general, SettingsCategory::model,   SettingsCategory::ownKey,
    SettingsCategory::guide,   SettingsCategory::faq,     SettingsCategory::troubleshooting,
    SettingsCategory::quorlat, SettingsCategory::devices, SettingsCategory::about};

std::string_view rawValue(SettingsCategory category);
// Exact, case-sensitive; nothing for any other text.
std::optional<SettingsCategory> settingsCategoryFromRawValue(std::string_view raw);
// "settings.category.general"; "settings.model" and "settings.own_key" for
// the two model categories.
std::string_view titleKey(SettingsCategory category);
// The freedesktop icon name shown beside the title.
std::string_view iconName(SettingsCategory category);

// Every category in order, leaving out model, ownKey and devices each when
// its flag is false.
std::vector<SettingsCategory> visibleSettingsCategories(bool model, bool ownKey, bool devices);
// What the window lists: all but the own key in the mainland region.
std::vector<SettingsCategory> visibleSettingsCategories(bool mainland);

}  // namespace QuorlatCheck
