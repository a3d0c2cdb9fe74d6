/*
 * Gives a quoted text the direction, locale and font of its own language. applyContentLanguage
 * derives all three from ContentLanguage. setContentText first sets the label's plain text, then
 * applies the same three, then adds leading alignment when the text has a direction. The East
 * Asian family is looked up once and reused on every later call.
 */
#include "QuorlatCheck/Shell/ContentText.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLocale>

#include "QuorlatCheck/Language/ContentLanguage.h"

namespace QuorlatCheck {

namespace {

// Matches "ja", "ko" and every code that begins with "zh", so "zh-Hans" and "zh-Hant" both count.
bool isEastAsian(const std::string& code) { return code == "ja" || code == "ko" || code.starts_with("zh"); }

}  // namespace

QString eastAsianFontFamily() {
    // Computed once, on the first call, so a family installed afterwards is not seen. A non-Mono
    // "WenQuanYi Micro Hei" face is preferred, and any WenQuanYi face is the fallback.
    static const QString family = [] {
        for (const QString& candidate : QFontDatabase::families())
            if (candidate.startsWith("WenQuanYi Micro Hei") && !candidate.contains("Mono")) return candidate;
        for (const QString& candidate : QFontDatabase::families())
            if (candidate.startsWith("WenQuanYi")) return candidate;
        return QString();
    }();
    return family;
}

void applyContentLanguage(QWidget& widget, const std::string& text) {
    if (const std::optional<TextDirection> direction = ContentLanguage::direction(text)) {
        widget.setLayoutDirection(*direction == TextDirection::rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    } else {
        // Without a direction the widget takes its parent's direction again instead of keeping the
        // one an earlier text set.
        widget.unsetLayoutDirection();
    }
    const std::optional<std::string> language = ContentLanguage::language(text);
    widget.setLocale(language ? QLocale(QString::fromStdString(*language)) : QLocale());
    // Taken from the parent when there is one, so an earlier call's CJK family is not carried over
    // as the second family. The original family stays second, as the fallback for other scripts.
    QFont font = widget.parentWidget() ? widget.parentWidget()->font() : widget.font();
    if (language && isEastAsian(*language) && !eastAsianFontFamily().isEmpty())
        font.setFamilies({eastAsianFontFamily(), font.family()});
    widget.setFont(font);
}

void setContentText(QLabel& label, const std::string& text) {
    label.setTextFormat(Qt::PlainText);
    label.setText(QString::fromStdString(text));
    applyContentLanguage(label, text);
    // Leading follows the label's own direction: the right edge under right to left.
    if (ContentLanguage::direction(text)) {
        // The expanding width gives the label the whole row, so leading alignment can reach the
        // right edge.
        label.setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        label.setSizePolicy(QSizePolicy::Expanding, label.sizePolicy().verticalPolicy());
    }
}

}  // namespace QuorlatCheck
