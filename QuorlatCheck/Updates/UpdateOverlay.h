#pragma once
// A layer over a main window's content (everything below the menu bar):
// it covers the content, takes its clicks and keys, and stacks by level
// with the window's other layers (the required screen at 1, the update
// client's card at 2). While any layer is shown the content is disabled.

#include <QWidget>

class QMainWindow;

namespace QuorlatCheck {

class UpdateOverlay : public QWidget {
    Q_OBJECT
public:
    UpdateOverlay(QMainWindow& window, int level);

    int level() const noexcept { return level_; }
    // Shows the layer with `content` (the layer takes it), replacing earlier
    // content, and raises it to its level.
    void present(QWidget* content);
    // Hides the layer and drops its content; the window gets the focus back.
    void dismiss();
    QWidget* content() const noexcept { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    static void restack(QMainWindow& window);

    QMainWindow& window_;
    int level_;
    QWidget* content_ = nullptr;
};

// Text by key in the interface language.
QString updateText(const char* key);

}  // namespace QuorlatCheck
