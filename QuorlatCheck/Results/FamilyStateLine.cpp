/*
 * Turns a cited paper's family-text state into a sentence, a symbol name and a tint, and builds
 * the one-row widget that shows them. The three free functions each switch on the state's kind on
 * their own; the widget calls all three once in its constructor and keeps a copy of the state,
 * with no later updates.
 */
#include "QuorlatCheck/Results/FamilyStateLine.h"

#include <QHBoxLayout>
#include <QLabel>

#include "CheckCore/Family/FamilyExchange.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Results/Symbols.h"

namespace QuorlatCheck {

using Kind = FamilyPaperState::Kind;

std::string familyAppName(std::string_view edition) {
    // Looks the edition up by exact name in the editions table and localizes the key
    // "family.app.<name>"; a name not found there falls back to "Quorlat".
    for (const auto& known : CheckCore::FamilyExchange::editions())
        if (known.name == edition) return localized("family.app." + known.name);
    return "Quorlat";
}

std::string familyStateText(const FamilyPaperState& state) {
    const auto withApp = [&](std::string_view key) {
        return localizedFormat(key, {familyAppName(state.edition.value_or(std::string()))});
    };
    // Five kinds name the sibling application in their sentence; too large, asked and not in
    // library use fixed sentences without it.
    switch (state.kind) {
        case Kind::received: return withApp("family.state.received");
        case Kind::pending: return withApp("family.state.pending");
        case Kind::notOnDevice: return withApp("family.state.not_on_device");
        case Kind::noPDF: return withApp("family.state.no_pdf");
        case Kind::unreadable: return withApp("family.state.unreadable");
        case Kind::tooLarge: return localized("family.state.too_large");
        case Kind::asked: return localized("family.state.asked");
        case Kind::notInLibrary: return localized("family.state.not_in_library");
    }
    // Reached only for a kind value outside the listed cases, and it gives an empty sentence.
    return {};
}

std::string_view familyStateSymbol(const FamilyPaperState& state) {
    switch (state.kind) {
        case Kind::received: return "checkmark.circle";
        case Kind::pending:
        case Kind::asked: return "hourglass";
        case Kind::notOnDevice: return "icloud.and.arrow.down";
        case Kind::noPDF:
        case Kind::tooLarge: return "doc.badge.plus";
        case Kind::unreadable: return "doc.text.magnifyingglass";
        case Kind::notInLibrary: return "books.vertical";
    }
    return {};
}

Tint familyStateTint(const FamilyPaperState& state) {
    switch (state.kind) {
        // Only received and not-on-device stand out in colour; every other kind is secondary.
        case Kind::received: return Tint::green;
        case Kind::notOnDevice: return Tint::accent;
        default: return Tint::secondary;
    }
}

FamilyStateLine::FamilyStateLine(const FamilyPaperState& state, QWidget* parent) : QWidget(parent), state_(state) {
    const QString sentence = QString::fromStdString(familyStateText(state));
    const std::string_view symbol = familyStateSymbol(state);
    const QColor colour = tintColour(familyStateTint(state), palette());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    // The icon is sized to the text's line height so that it matches the sentence.
    const int size = fontMetrics().height();
    icon->setPixmap(symbolIcon(symbol).pixmap(size, size));
    // Empty accessible texts on the icon leave the widget's own name, the sentence, as the only
    // thing assistive tools read.
    icon->setAccessibleName({});
    icon->setAccessibleDescription({});
    icon->setProperty("symbol", QString::fromLatin1(symbol.data(), static_cast<qsizetype>(symbol.size())));
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = plainLabel(sentence, this);
    text_->setObjectName("text");
    setTextColour(*text_, colour);
    scaleFont(*text_, 0.85);
    row->addWidget(text_, 1);
    setAccessibleName(sentence);
    // The symbol and colour name are also exposed as dynamic properties of the whole line, with
    // the symbol copied from the icon's property.
    setProperty("symbol", icon->property("symbol"));
    setProperty("colour", colour.name());
}

}  // namespace QuorlatCheck
