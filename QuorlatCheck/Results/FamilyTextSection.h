#pragma once
// The papers list's section about the sibling applications: that texts can
// come from them, how many of the papers they could be asked for were
// received, are waiting or are left, which sibling is being called, a
// button that fetches the missing texts, and a note when received texts
// rechecked claims. It only reads the open session's family progress and
// redraws when that changes; the fetch button is its one action. Hidden
// when there is no family folder, no sibling is installed, or no paper can
// be asked for.

#include <QPointer>
#include <cstdint>

#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Session/FamilyTextExchange.h"

class QLabel;
class QPushButton;

namespace QuorlatCheck {

class ManuscriptSession;

class FamilyTextSection : public ResultSection {
    Q_OBJECT
public:
    explicit FamilyTextSection(QWidget* parent = nullptr);

    // Follows `session`'s family progress (null: hidden).
    void setSession(ManuscriptSession* session);
    // Draws a progress (what following a session does on each change).
    void showProgress(const FamilyTextProgress& progress);

    // Whether the section shows for a progress.
    static bool shows(const FamilyTextProgress& progress);
    struct Counts {
        std::int64_t received = 0;
        std::int64_t waiting = 0;
        std::int64_t others = 0;  // askable less received and waiting, at least 0
        bool operator==(const Counts& other) const = default;
    };
    static Counts counts(const FamilyTextProgress& progress);

    // The fetch button's action: a fresh chain of wakes, from the first
    // sibling with an unanswered request.
    void fetch();

private:
    void redraw();

    QPointer<ManuscriptSession> session_;
    QMetaObject::Connection changed_;
    QLabel* counts_;
    QWidget* calling_;
    QLabel* callingText_;
    QPushButton* fetch_;
    QLabel* fetchFooter_;
    QWidget* rechecked_;
    QLabel* recheckedText_;
};

}  // namespace QuorlatCheck
