#pragma once
// The home screen's drop target: a dashed frame that lights up while files
// are dragged over the screen, and the local files among dropped URLs.

#include <QFrame>
#include <filesystem>
#include <vector>

class QMimeData;

namespace QuorlatCheck {

// The local files and folders among dropped URLs, in their order; other
// URLs are skipped.
std::vector<std::filesystem::path> droppedFiles(const QMimeData& data);

class DropZone : public QFrame {
    Q_OBJECT
public:
    explicit DropZone(QWidget* parent = nullptr);
    bool isTargeted() const noexcept { return targeted_; }
    void setTargeted(bool targeted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool targeted_ = false;
};

}  // namespace QuorlatCheck
