#pragma once
// A text quoted from a manuscript or a paper (a cited sentence, a passage,
// a title) shown in its own direction and typeset for its own language,
// whatever the interface's: a Hebrew sentence is right-aligned inside an
// English window, an English passage stays left to right inside an Arabic
// one. A text without a letter keeps the surrounding direction.

#include <QFont>
#include <QString>
#include <string>

class QLabel;
class QWidget;

namespace QuorlatCheck {

// Sets the label's text (plain text, never markup) with the text's own
// direction and leading alignment, and for Chinese, Japanese and Korean the
// installed CJK font family.
void setContentText(QLabel& label, const std::string& text);
// The same direction and font for a widget that shows `text` itself.
void applyContentLanguage(QWidget& widget, const std::string& text);

// The installed family that shows Han, kana and Hangul ("WenQuanYi Micro
// Hei"); empty when none is installed.
QString eastAsianFontFamily();

}  // namespace QuorlatCheck
