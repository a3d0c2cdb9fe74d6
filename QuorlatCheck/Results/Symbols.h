#pragma once
// The result screens' symbols: each symbol name the screens use (the
// buckets', the findings', the buttons') stands for an icon of the desktop's
// icon theme; where the theme has none, the application's bundled drawing of
// the symbol (Resources/symbols/<symbol>.svg) or the Qt style's own icon, so
// a symbol is never blank.

#include <QIcon>
#include <string_view>

namespace QuorlatCheck {

// The freedesktop icon name a symbol is drawn with ("" for an unknown one).
std::string_view themeIconName(std::string_view symbol);
QIcon symbolIcon(std::string_view symbol);

}  // namespace QuorlatCheck
