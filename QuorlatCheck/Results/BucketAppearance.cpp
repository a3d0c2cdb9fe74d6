/*
 * Maps each verdict bucket to its localization keys, symbol name and colour, and maps each tint to
 * a colour for the current palette. Bucket colours go through tintColour, so buckets and other
 * tinted lines share the same shades. Whether the palette counts as dark decides between the
 * lighter and the darker fixed shades. The accent, secondary and primary tints take palette roles
 * instead of fixed shades.
 */
#include "QuorlatCheck/Results/BucketAppearance.h"

#include "QuorlatCheck/App/Localization.h"

namespace QuorlatCheck {

std::string bucketTitleKey(ClaimBucket bucket) { return "bucket." + std::string(rawValue(bucket)); }
// The footer key is built from the title key, so the two stay paired for every bucket.
std::string bucketFooterKey(ClaimBucket bucket) { return bucketTitleKey(bucket) + ".footer"; }
QString bucketTitle(ClaimBucket bucket) { return QString::fromStdString(localized(bucketTitleKey(bucket))); }
QString bucketFooter(ClaimBucket bucket) { return QString::fromStdString(localized(bucketFooterKey(bucket))); }

std::string_view bucketSymbol(ClaimBucket bucket) {
    switch (bucket) {
        case ClaimBucket::noEvidence: return "xmark.circle";
        case ClaimBucket::checkNumbers: return "number.circle";
        case ClaimBucket::review: return "text.magnifyingglass";
        case ClaimBucket::supported: return "checkmark.circle";
        case ClaimBucket::unverifiable: return "doc.badge.ellipsis";
        case ClaimBucket::rejected: return "hand.thumbsdown";
        case ClaimBucket::confirmed: return "checkmark.seal.fill";
    }
    // Fallback only for a value outside the enum; every enumerator returns above.
    return "text.magnifyingglass";
}

// QColor lightness runs from 0 to 255, so a window colour below the middle counts as dark and the
// tints switch to their lighter shades.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor tintColour(Tint tint, const QPalette& palette) {
    const bool dark = isDark(palette);
    switch (tint) {
        case Tint::red: return dark ? QColor(255, 105, 97) : QColor(215, 0, 21);
        case Tint::orange: return dark ? QColor(255, 179, 64) : QColor(201, 52, 0);
        case Tint::green: return dark ? QColor(48, 219, 91) : QColor(36, 138, 61);
        case Tint::purple: return dark ? QColor(218, 143, 255) : QColor(137, 68, 171);
        // These three follow palette roles rather than fixed shades, so they change with the theme
        // on their own.
        case Tint::accent: return palette.color(QPalette::Highlight);
        case Tint::secondary: return palette.color(QPalette::PlaceholderText);
        case Tint::primary: return palette.color(QPalette::WindowText);
    }
    return palette.color(QPalette::WindowText);
}

QColor bucketColour(ClaimBucket bucket, const QPalette& palette) {
    switch (bucket) {
        case ClaimBucket::noEvidence: return tintColour(Tint::red, palette);
        case ClaimBucket::checkNumbers: return tintColour(Tint::orange, palette);
        case ClaimBucket::review: return tintColour(Tint::accent, palette);
        // Supported and confirmed share the same green; their symbols differ.
        case ClaimBucket::supported:
        case ClaimBucket::confirmed: return tintColour(Tint::green, palette);
        case ClaimBucket::unverifiable: return tintColour(Tint::secondary, palette);
        case ClaimBucket::rejected: return tintColour(Tint::purple, palette);
    }
    // Fallback only for a value outside the enum.
    return tintColour(Tint::primary, palette);
}

}  // namespace QuorlatCheck
