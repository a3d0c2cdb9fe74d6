#include "QuorlatCheck/SettingsWindow/SettingsCategory.h"

#include <algorithm>

namespace QuorlatCheck {

namespace {

struct Row {
    SettingsCategory category;
    std::string_view raw;
    std::string_view titleKey;
    std::string_view icon;
};

constexpr std::array<Row, 9> rows{{
    {SettingsCategory::general, "general", "settings.category.general", "preferences-system"},
    {SettingsCategory::model, "model", "settings.model", "cpu"},
    {SettingsCategory::ownKey, "ownKey", "settings.own_key", "dialog-password"},
    {SettingsCategory::guide, "guide", "settings.category.guide", "help-contents"},
    {SettingsCategory::faq, "faq", "settings.category.faq", "help-faq"},
    {SettingsCategory::troubleshooting, "troubleshooting", "settings.category.troubleshooting",
     "applications-utilities"},
    {SettingsCategory::quorlat, "quorlat", "settings.category.quorlat", "view-grid"},
    {SettingsCategory::devices, "devices", "settings.category.devices", "computer"},
    {SettingsCategory::about, "about", "settings.category.about", "help-about"},
}};

const Row& row(SettingsCategory category) { return rows[static_cast<std::size_t>(category)]; }

}  // namespace

std::string_view rawValue(SettingsCategory category) { return row(category).raw; }

std::optional<SettingsCategory> settingsCategoryFromRawValue(std::string_view raw) {
    const auto* found = std::find_if(rows.begin(), rows.end(), [raw](const Row& each) { return each.raw == raw; });
    if (found == rows.end()) return std::nullopt;
    return found->category;
}

std::string_view titleKey(SettingsCategory category) { return row(category).titleKey; }

std::string_view iconName(SettingsCategory category) { return row(category).icon; }

std::vector<SettingsCategory> visibleSettingsCategories(bool model, bool ownKey, bool devices) {
    std::vector<SettingsCategory> result;
    for (SettingsCategory category : allSettingsCategories) {
        if ((category == SettingsCategory::model && !model) || (category == SettingsCategory::ownKey && !ownKey) ||
            (category == SettingsCategory::devices && !devices))
            continue;
        result.push_back(category);
    }
    return result;
}

std::vector<SettingsCategory> visibleSettingsCategories(bool mainland) {
    return visibleSettingsCategories(true, !mainland, true);
}

}  // namespace QuorlatCheck
