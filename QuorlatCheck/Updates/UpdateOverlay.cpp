#include "QuorlatCheck/Updates/UpdateOverlay.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "QuorlatCheck/App/Localization.h"

namespace QuorlatCheck {

QString updateText(const char* key) { return QString::fromStdString(localized(key)); }

UpdateOverlay::UpdateOverlay(QMainWindow& window, int level) : QWidget(&window), window_(window), level_(level) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
    window.installEventFilter(this);
}

void UpdateOverlay::fit() {
    const int top = window_.menuWidget() && window_.menuWidget()->isVisible() ? window_.menuWidget()->height() : 0;
    setGeometry(0, top, window_.width(), window_.height() - top);
}

bool UpdateOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) fit();
    return QWidget::eventFilter(watched, event);
}

void UpdateOverlay::restack(QMainWindow& window) {
    std::vector<UpdateOverlay*> layers;
    bool anyShown = false;
    for (auto* layer : window.findChildren<UpdateOverlay*>(QString(), Qt::FindDirectChildrenOnly)) {
        layers.push_back(layer);
        anyShown = anyShown || !layer->isHidden();
    }
    std::stable_sort(layers.begin(), layers.end(),
                     [](const UpdateOverlay* a, const UpdateOverlay* b) { return a->level() < b->level(); });
    for (auto* layer : layers) layer->raise();
    if (window.centralWidget()) window.centralWidget()->setEnabled(!anyShown);
}

void UpdateOverlay::present(QWidget* content) {
    if (content_ != content) {
        if (content_) {
            content_->hide();
            content_->deleteLater();
        }
        content_ = content;
        content_->setParent(this);
        layout()->addWidget(content_);
    }
    fit();
    show();
    restack(window_);
    content_->setFocus();
}

void UpdateOverlay::dismiss() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    hide();
    restack(window_);
    // The highest layer still shown, else the window, takes the keys again.
    UpdateOverlay* top = nullptr;
    for (auto* layer : window_.findChildren<UpdateOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        if (!layer->isHidden() && (!top || layer->level() > top->level())) top = layer;
    if (top && top->content())
        top->content()->setFocus();
    else if (window_.centralWidget())
        window_.centralWidget()->setFocus();
    window_.activateWindow();
}

}  // namespace QuorlatCheck
