#pragma once
// Choosing the folder that holds the manuscript, so that its audit trail
// can live beside it: the desktop's folder dialog on the active window,
// starting in the folder of the file the trail is named after. The chooser
// is injectable so that tests pick without a dialog.

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

namespace QuorlatCheck {

class ManuscriptSession;

// Asks the user for a folder, starting in `start`; nothing when cancelled.
using FolderChooser =
    std::function<std::optional<std::filesystem::path>(QWidget* parent, const std::filesystem::path& start)>;

struct TrailFolderPicker {
    TrailFolderPicker() = delete;

    // QFileDialog::getExistingDirectory, folders only.
    static FolderChooser systemChooser();

    // Asks for the folder and hands it to the session. Nothing happens
    // while the session has no trail anchor, and nothing when the user
    // cancels.
    static void present(ManuscriptSession& session, QWidget* parent, const FolderChooser& chooser);
};

}  // namespace QuorlatCheck
