#pragma once
// One cited paper's line about its text and the sibling applications: an
// icon and a sentence saying where the text stands (received from a
// sibling, waiting, not on this device, no PDF there, unreadable, too
// large, asked, not in any sibling's library). The sentence is plain text;
// the icon is decoration that accessibility skips.

#include <QWidget>
#include <string>
#include <string_view>

#include "QuorlatCheck/FamilyTexts/FamilyTextPlan.h"
#include "QuorlatCheck/Results/BucketAppearance.h"

class QLabel;

namespace QuorlatCheck {

// The display name of a sibling edition ("ferrowin" → its application's
// name); "Quorlat" for a name outside the editions table.
std::string familyAppName(std::string_view edition);
// The line's sentence for a state, in the interface language.
std::string familyStateText(const FamilyPaperState& state);
// The line's symbol and colour for a state.
std::string_view familyStateSymbol(const FamilyPaperState& state);
Tint familyStateTint(const FamilyPaperState& state);

class FamilyStateLine : public QWidget {
    Q_OBJECT
public:
    explicit FamilyStateLine(const FamilyPaperState& state, QWidget* parent = nullptr);

    const FamilyPaperState& state() const noexcept { return state_; }
    QLabel* text() const noexcept { return text_; }

private:
    FamilyPaperState state_;
    QLabel* text_ = nullptr;
};

}  // namespace QuorlatCheck
