#pragma once
// Qt's own texts (standard dialog buttons, context menus of text fields) in
// the interface language, from Qt's translations (qtbase_<code>.qm of
// qt6-translations-l10n), and the application's writing direction.

#include "QuorlatCheck/Language/AppLanguage.h"

namespace QuorlatCheck {

// Replaces the Qt translator installed for an earlier language (none when Qt
// has no translation for this one) and sets the application's layout
// direction: right to left for Arabic, Hebrew and Urdu. UI thread.
void applyInterfaceLanguage(AppLanguage language);

}  // namespace QuorlatCheck
