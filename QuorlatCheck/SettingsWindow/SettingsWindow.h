#pragma once
// The settings window: preferences and the built-in help, a window-modal,
// resizable dialog ("ui.settings"). From 500 px wide it shows a sidebar of
// categories beside the chosen category's page; narrower, a list of
// categories that opens one page at a time with a way back. The two
// layouts keep their own place; resizing across 500 px switches between
// them. The window follows the stored appearance.

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "QuorlatCheck/SettingsWindow/SettingsCategory.h"
#include "QuorlatCheck/SettingsWindow/SettingsServices.h"

class QStackedWidget;
class QVBoxLayout;

namespace QuorlatCheck {

class SettingsNavigation;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    // Opens on `start` (a category's raw value) when the window lists it,
    // else on the general page.
    SettingsWindow(SettingsServices services, const std::optional<std::string>& start, QWidget* parent = nullptr);

    static constexpr int compactBelow = 500;
    // 0.28 of the window's width, within 200 to 240.
    static int sidebarWidth(int windowWidth);
    // The sidebar's smaller font below 600 px.
    static bool sidebarUsesCallout(int windowWidth);

    const std::vector<SettingsCategory>& categories() const noexcept { return categories_; }
    bool isCompact() const noexcept { return compact_; }
    // The two-column layout's category, and the compact layout's path.
    SettingsCategory category() const noexcept { return category_; }
    const std::vector<SettingsCategory>& compactPath() const noexcept { return compactPath_; }
    // What the sidebar chooses.
    void select(SettingsCategory category);
    // The compact list's choice.
    void open(SettingsCategory category);
    // The navigation stack now on screen.
    SettingsNavigation* currentNavigation() const;

    // The page of a category, made afresh.
    QWidget* page(SettingsCategory category, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLayout();
    void applyAppearance();
    QWidget* categoryButton(SettingsCategory category, bool selected, QWidget* parent);
    void buildTwoColumn();
    void buildDetail();
    void buildCompact();
    void styleSidebar();

    SettingsServices services_;
    std::vector<SettingsCategory> categories_;
    SettingsCategory category_ = SettingsCategory::general;
    std::vector<SettingsCategory> compactPath_;
    bool compact_ = false;
    QStackedWidget* layouts_ = nullptr;
    QWidget* twoColumn_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QVBoxLayout* detailHolder_ = nullptr;
    SettingsNavigation* detail_ = nullptr;
    SettingsNavigation* compactStack_ = nullptr;
};

// Puts the own-key settings section into the own-key page's slot
// ("ui.settings.ownKey.slot"), replacing what it held.
void placeOwnKeySection(QWidget& slot, QWidget* section);

}  // namespace QuorlatCheck
