#pragma once
// The home screen: the open buttons, the drop zone and the recent
// manuscripts.

#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace QuorlatCheck {

class AppModel;
class DropZone;
class RecentStore;

class HomeView : public QWidget {
    Q_OBJECT
public:
    HomeView(AppModel& app, RecentStore& recents, QWidget* parent = nullptr);

    DropZone& dropZone() { return *dropZone_; }
    // Forgets the entries at `rows` of the list as it stands now.
    void forgetRows(const std::vector<int>& rows);

Q_SIGNALS:
    void openFolderRequested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showRecents();

    AppModel& app_;
    RecentStore& recents_;
    DropZone* dropZone_ = nullptr;
    QWidget* recentSection_ = nullptr;
    QVBoxLayout* recentRows_ = nullptr;
};

}  // namespace QuorlatCheck
