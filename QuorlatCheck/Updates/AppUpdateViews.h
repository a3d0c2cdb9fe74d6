#pragma once
// What the update state puts in front of the user: the required-update
// screen (opaque, nothing but its update button) and the recommended-update
// alert (update or later).

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QBoxLayout;
class QLabel;

namespace QuorlatCheck {

class AppUpdateRequiredView : public QWidget {
    Q_OBJECT
public:
    // `message` is the maker's text, shown as plain text in place of the
    // standard body when present.
    AppUpdateRequiredView(const std::optional<std::string>& message, std::function<void()> update,
                          QWidget* parent = nullptr);
};

class AppUpdateNoticeView : public QWidget {
    Q_OBJECT
public:
    // Without a version the alert has no message.
    AppUpdateNoticeView(const std::optional<std::string>& version, std::function<void()> update,
                        std::function<void()> later, QWidget* parent = nullptr);
};

// A card's symbol: a themed icon at 40 (or 44) pixels, with a fallback.
QLabel* updateSymbol(const char* themeIcon, int size, QWidget* parent);
// Adds `widget` to `column` centred across it.
void addCentred(QBoxLayout& column, QWidget* widget);

}  // namespace QuorlatCheck
