#pragma once
// One row of the home screen's recent manuscripts: a button that opens the
// entry, forgotten with the Delete key or the context menu.

#include <QPushButton>
#include <functional>
#include <string>

namespace QuorlatCheck {

struct RecentManuscript;

// The second line of a recents row: the format's name, " · ", when it was opened.
std::string recentDetail(const RecentManuscript& entry);

class RecentRow : public QPushButton {
public:
    RecentRow(const RecentManuscript& entry, std::function<void()> forget, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> forget_;
};

}  // namespace QuorlatCheck
