#pragma once
// A navigation stack of settings pages: a bar with a back control (while a
// page lies beneath), the current page's title and the Done button, above
// the pages. A page pushes a further page (the about page its licences)
// through SettingsNavigation::of(itself).

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace QuorlatCheck {

class SettingsNavigation : public QWidget {
    Q_OBJECT
public:
    SettingsNavigation(std::function<void()> done, QWidget* parent);

    // The stack that holds `widget`, or null.
    static SettingsNavigation* of(QWidget* widget);

    void push(QWidget* page, const QString& title);
    // Back to the page beneath; nothing at the root.
    void pop();
    int depth() const noexcept { return static_cast<int>(titles_.size()); }
    QWidget* currentPage() const;
    QPushButton& backButton() const noexcept { return *back_; }

Q_SIGNALS:
    void depthChanged();

private:
    void sync();

    QPushButton* back_;
    QLabel* title_;
    QStackedWidget* pages_;
    std::vector<QString> titles_;
};

}  // namespace QuorlatCheck
