#include "QuorlatCheck/Shell/TrailFolderPicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Shell/Controls.h"

namespace QuorlatCheck {

FolderChooser TrailFolderPicker::systemChooser() {
    return [](QWidget* parent, const std::filesystem::path& start) -> std::optional<std::filesystem::path> {
        const QString chosen =
            QFileDialog::getExistingDirectory(parent, localizedText("trailfolder.offer.choose"),
                                              QString::fromStdString(start.string()), QFileDialog::ShowDirsOnly);
        if (chosen.isEmpty()) return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    };
}

void TrailFolderPicker::present(ManuscriptSession& session, QWidget* parent, const FolderChooser& chooser) {
    const auto& anchor = session.trailAnchor();
    if (!anchor || !chooser) return;
    QWidget* window = QApplication::activeWindow();
    if (!window && parent) window = parent->window();
    QPointer<ManuscriptSession> guarded(&session);
    // The dialog runs its own event loop: the session may be gone after it.
    const auto chosen = chooser(window, anchor->parent_path());
    if (chosen && guarded) guarded->useTrailFolder(*chosen);
}

}  // namespace QuorlatCheck
