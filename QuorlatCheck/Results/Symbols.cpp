/*
 * Maps each symbol name to a theme icon name and a QStyle standard icon. symbolIcon tries the
 * current icon theme first, then an SVG bundled under the symbol's name, and then the style's
 * standard icon. Results are cached per table row and made again when the icon theme name or the
 * application style changes. Symbols missing from the table get an empty theme name and a null
 * icon.
 */
#include "QuorlatCheck/Results/Symbols.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <array>
#include <utility>

namespace QuorlatCheck {

namespace {

struct SymbolRow {
    std::string_view symbol;
    std::string_view theme;
    QStyle::StandardPixmap fallback;
};

// The declared size must cover every entry. row returns the first match, so a later row with the
// same symbol would never be used.
constexpr std::array<SymbolRow, 48> symbolRows{{
    {"xmark.circle", "dialog-error", QStyle::SP_MessageBoxCritical},
    {"number.circle", "dialog-warning", QStyle::SP_MessageBoxWarning},
    {"text.magnifyingglass", "edit-find", QStyle::SP_FileDialogContentsView},
    {"checkmark.circle", "emblem-ok", QStyle::SP_DialogApplyButton},
    {"doc.badge.ellipsis", "text-x-generic", QStyle::SP_FileIcon},
    {"hand.thumbsdown", "process-stop", QStyle::SP_DialogNoButton},
    {"checkmark.seal.fill", "emblem-default", QStyle::SP_DialogYesButton},
    {"chevron.right", "go-next", QStyle::SP_ArrowForward},
    {"arrow.right", "go-next", QStyle::SP_ArrowForward},
    {"arrow.triangle.2.circlepath", "view-refresh", QStyle::SP_BrowserReload},
    {"magnifyingglass", "edit-find", QStyle::SP_FileDialogContentsView},
    {"arrow.up.forward.app", "document-open", QStyle::SP_DialogOpenButton},
    {"checkmark.seal", "emblem-ok", QStyle::SP_DialogApplyButton},
    {"exclamationmark.octagon", "dialog-error", QStyle::SP_MessageBoxCritical},
    {"exclamationmark.octagon.fill", "dialog-error", QStyle::SP_MessageBoxCritical},
    {"questionmark.diamond", "dialog-question", QStyle::SP_MessageBoxQuestion},
    {"questionmark.diamond.fill", "dialog-question", QStyle::SP_MessageBoxQuestion},
    {"questionmark.circle", "help-about", QStyle::SP_MessageBoxQuestion},
    {"arrow.left.arrow.right", "view-refresh", QStyle::SP_BrowserReload},
    {"link.badge.plus", "insert-link", QStyle::SP_FileLinkIcon},
    {"exclamationmark.triangle.fill", "dialog-warning", QStyle::SP_MessageBoxWarning},
    {"pencil.circle", "document-edit", QStyle::SP_FileDialogDetailedView},
    {"square.on.square", "edit-copy", QStyle::SP_FileDialogListView},
    {"key", "dialog-password", QStyle::SP_DialogHelpButton},
    {"minus.circle", "list-remove", QStyle::SP_DialogDiscardButton},
    {"doc.on.doc", "edit-copy", QStyle::SP_FileDialogListView},
    {"folder.badge.plus", "folder-new", QStyle::SP_FileDialogNewFolder},
    {"info.circle", "dialog-information", QStyle::SP_MessageBoxInformation},
    {"arrow.up.arrow.down", "view-sort-ascending", QStyle::SP_ToolBarVerticalExtensionButton},
    {"doc.questionmark", "dialog-question", QStyle::SP_MessageBoxQuestion},
    {"doc.richtext", "application-pdf", QStyle::SP_FileIcon},
    {"hourglass", "appointment-soon", QStyle::SP_BrowserReload},
    {"doc.badge.plus", "document-new", QStyle::SP_FileIcon},
    {"books.vertical", "accessories-dictionary", QStyle::SP_DirIcon},
    {"icloud.and.arrow.down", "folder-download", QStyle::SP_ArrowDown},
    {"doc.text.magnifyingglass", "edit-find", QStyle::SP_FileDialogContentsView},
    {"tray.and.arrow.down", "mail-send-receive", QStyle::SP_ArrowDown},
    {"arrow.clockwise.circle", "view-refresh", QStyle::SP_BrowserReload},
    {"key.slash", "dialog-password", QStyle::SP_MessageBoxWarning},
    {"key.fill", "dialog-password", QStyle::SP_DialogHelpButton},
    {"checkmark.circle.fill", "emblem-ok", QStyle::SP_DialogApplyButton},
    {"arrow.up.right.square", "external-link", QStyle::SP_ArrowForward},
    {"doc.text", "text-x-generic", QStyle::SP_FileIcon},
    {"eye.slash", "view-hidden", QStyle::SP_DialogNoButton},
    {"person.crop.circle", "avatar-default", QStyle::SP_DirHomeIcon},
    {"lock", "changes-prevent", QStyle::SP_DialogApplyButton},
    {"dollarsign.circle", "accessories-calculator", QStyle::SP_FileDialogInfoView},
    {"building.columns", "help-contents", QStyle::SP_FileDialogContentsView},
}};

// A linear scan by exact name; nullptr for an unknown symbol.
const SymbolRow* row(std::string_view symbol) {
    for (const SymbolRow& candidate : symbolRows)
        if (candidate.symbol == symbol) return &candidate;
    return nullptr;
}

}  // namespace

std::string_view themeIconName(std::string_view symbol) {
    const SymbolRow* found = row(symbol);
    return found ? found->theme : std::string_view();
}

// Each symbol's icon is looked up once per icon theme and style: a list
// of many rows asks for the same few icons again and again, and a style's
// standard icon is read from its image files each time it is made.
QIcon symbolIcon(std::string_view symbol) {
    const SymbolRow* found = row(symbol);
    // An unknown symbol gets a null icon and no cache slot.
    if (!found) return {};
    struct Made {
        QString theme;
        const QStyle* style = nullptr;
        QIcon icon;
    };
    // Kept for the whole process (icons outlive no application object).
    static auto* made = new std::array<Made, symbolRows.size()>;
    // The row's offset in the table is its cache slot, so the two arrays stay parallel.
    Made& cached = (*made)[static_cast<std::size_t>(found - symbolRows.data())];
    const QString theme = QIcon::themeName();
    const QStyle* style = QApplication::style();
    // A hit needs a non-null cached icon, the same theme name and the same style object. A null
    // icon is looked up again on every call.
    if (!cached.icon.isNull() && cached.theme == theme && cached.style == style) return cached.icon;
    const QString name = QString::fromLatin1(found->theme.data(), static_cast<qsizetype>(found->theme.size()));
    // Asks the current theme, so the answer can change when the theme changes.
    if (QIcon::hasThemeIcon(name)) {
        cached.icon = QIcon::fromTheme(name);
    } else {
        // The application's own drawing of the symbol, else the style's icon.
        const QString bundled =
            ":/Resources/symbols/" + QString::fromLatin1(symbol.data(), static_cast<qsizetype>(symbol.size())) + ".svg";
        cached.icon = QFile::exists(bundled) ? QIcon(bundled) : style->standardIcon(found->fallback);
    }
    // Records the theme and style this icon was made under, for the next cache check.
    cached.theme = theme;
    cached.style = style;
    return cached.icon;
}

}  // namespace QuorlatCheck
