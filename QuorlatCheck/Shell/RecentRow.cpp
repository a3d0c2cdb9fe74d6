#include "QuorlatCheck/Shell/RecentRow.h"

#include <QAction>
#include <QKeyEvent>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/App/RecentManuscript.h"

namespace QuorlatCheck {

std::string recentDetail(const RecentManuscript& entry) {
    static const char* const formats[] = {"LaTeX", "Markdown", "Word", "PDF"};
    return std::string(formats[static_cast<int>(entry.kind)]) + " · " + formattedDateTime(entry.openedAt);
}

RecentRow::RecentRow(const RecentManuscript& entry, std::function<void()> forget, QWidget* parent)
    : QPushButton(parent), forget_(std::move(forget)) {
    setText(QString::fromStdString(entry.name + "\n" + recentDetail(entry)));
    static const char* const icons[] = {"text-x-generic", "folder", "package-x-generic", "text-x-generic"};
    setIcon(QIcon::fromTheme(icons[static_cast<int>(entry.openedAs)]));
    setFlat(true);
    setStyleSheet("text-align: left; padding: 6px;");
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = new QAction(QString::fromStdString(localized("home.recent.forget")), this);
    connect(remove, &QAction::triggered, this, [this] { forget_(); });
    addAction(remove);
}

void RecentRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        forget_();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace QuorlatCheck
