#include "QuorlatCheck/Shell/AppearancePalettes.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "QuorlatCheck/Support/AppFolders.h"

namespace QuorlatCheck {

namespace {

// The platform's style and palette, as they were before the first change.
struct PlatformLook {
    QString style;
    QPalette palette;
};

const PlatformLook& platformLook() {
    static const PlatformLook look{QApplication::style()->name(), QApplication::palette()};
    return look;
}

// Widgets with a style sheet of their own keep the colours they were
// polished with; they are polished again in the new ones.
void repolishStyledWidgets() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->styleSheet().isEmpty()) continue;
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

}  // namespace

QPalette lightPalette() {
    QPalette p;
    const QColor window(0xF5, 0xF5, 0xF7), text(0x1D, 0x1D, 0x1F), accent(0x0A, 0x64, 0xD2);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xEC, 0xEC, 0xEF));
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8A, 0x8A, 0x8E));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0xFB, 0xFB, 0xFD));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xE3, 0xE3, 0xE6));
    p.setColor(QPalette::Mid, QColor(0xB8, 0xB8, 0xBD));
    p.setColor(QPalette::Dark, QColor(0x8E, 0x8E, 0x93));
    p.setColor(QPalette::Shadow, QColor(0x55, 0x55, 0x5A));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0xA0, 0xA0, 0xA5));
    return p;
}

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x1E, 0x1E, 0x20), text(0xEC, 0xEC, 0xEE), accent(0x3D, 0x8B, 0xF2);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x15, 0x15, 0x17));
    p.setColor(QPalette::AlternateBase, QColor(0x2A, 0x2A, 0x2D));
    p.setColor(QPalette::ToolTipBase, QColor(0x2A, 0x2A, 0x2D));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8A, 0x8A, 0x8E));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x2C, 0x2C, 0x2F));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xFF, 0x6B, 0x6B));
    p.setColor(QPalette::Link, QColor(0x6A, 0xA9, 0xFF));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x3A, 0x3A, 0x3E));
    p.setColor(QPalette::Midlight, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Mid, QColor(0x27, 0x27, 0x2A));
    p.setColor(QPalette::Dark, QColor(0x12, 0x12, 0x14));
    p.setColor(QPalette::Shadow, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x6E, 0x6E, 0x73));
    return p;
}

void applyAppearance(std::string_view stored) {
    const PlatformLook& platform = platformLook();
    const std::optional<Appearance> appearance = appearanceFromRawValue(stored);
    if (appearance == Appearance::light || appearance == Appearance::dark) {
        if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(appearance == Appearance::dark ? darkPalette() : lightPalette());
        repolishStyledWidgets();
        return;
    }
    if (QApplication::style()->name() != platform.style) QApplication::setStyle(QStyleFactory::create(platform.style));
    QApplication::setPalette(platform.palette);
    repolishStyledWidgets();
}

}  // namespace QuorlatCheck
