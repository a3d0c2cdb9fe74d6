#pragma once
// The page of the maker's sibling applications: one row each with its
// icon, name, one line on what it does and a button to its page on the
// maker's site, then four points on working with them together.

#include <functional>

#include "QuorlatCheck/SettingsWindow/SettingsForm.h"

namespace QuorlatCheck {

class FamilyAppsPage : public SettingsForm {
    Q_OBJECT
public:
    explicit FamilyAppsPage(std::function<void(const QUrl&)> openURL, QWidget* parent = nullptr);
};

}  // namespace QuorlatCheck
