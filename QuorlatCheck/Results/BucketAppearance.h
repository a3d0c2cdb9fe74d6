#pragma once
// How each verdict bucket looks wherever a result is shown: its title and
// footer texts, its symbol and its colour (for light and dark palettes).

#include <QColor>
#include <QPalette>
#include <QString>
#include <string>
#include <string_view>

#include "QuorlatCheck/Session/VerdictBuckets.h"

namespace QuorlatCheck {

// "bucket.<case>" and "bucket.<case>.footer".
std::string bucketTitleKey(ClaimBucket bucket);
std::string bucketFooterKey(ClaimBucket bucket);
QString bucketTitle(ClaimBucket bucket);
QString bucketFooter(ClaimBucket bucket);
std::string_view bucketSymbol(ClaimBucket bucket);
// Red, orange, the accent (highlight), green, secondary, purple, green; the
// shades lighter on a dark palette.
QColor bucketColour(ClaimBucket bucket, const QPalette& palette);

// The colours the result screens share.
enum class Tint { red, orange, green, purple, accent, secondary, primary };
QColor tintColour(Tint tint, const QPalette& palette);
bool isDark(const QPalette& palette);

}  // namespace QuorlatCheck
