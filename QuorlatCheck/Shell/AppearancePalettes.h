#pragma once
// The colour scheme the user picked ("check.appearance"): "light" and "dark"
// are the Fusion style with two palettes of ours; "system", and any text
// that names no case, the platform's own style and palette.

#include <QPalette>
#include <string_view>

namespace QuorlatCheck {

// Applies the stored appearance to the whole application (UI thread, with
// a QApplication).
void applyAppearance(std::string_view stored);

QPalette lightPalette();
QPalette darkPalette();

}  // namespace QuorlatCheck
