#pragma once
// One line under the results that says where the audit trail lives: beside
// the manuscript after a move in this session (and whether it was merged),
// a link back to the offer while the trail lives in the application's
// storage and may move, or that the manuscript's folder is read-only.
// Nothing for the built-in sample or while the offer card is up.

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;

namespace QuorlatCheck {

class ManuscriptSession;

class TrailFooter : public QWidget {
    Q_OBJECT
public:
    explicit TrailFooter(QWidget* parent = nullptr);

    void setSession(ManuscriptSession* session);

    // What the footer shows for a session: which line, and its text.
    enum class Line { none, beside, inApp, readOnly };
    static Line line(const ManuscriptSession& session);
    static std::string besideText(const ManuscriptSession& session);

private:
    void refresh();

    QPointer<ManuscriptSession> session_;
    std::vector<QMetaObject::Connection> connections_;
    QLabel* beside_ = nullptr;
    QLabel* inApp_ = nullptr;
    QLabel* readOnly_ = nullptr;
};

}  // namespace QuorlatCheck
