#include "QuorlatCheck/Shell/TrailFooter.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Shell/Controls.h"

namespace QuorlatCheck {

TrailFooter::TrailFooter(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    beside_ = wrappingLabel({}, this);
    beside_->setObjectName("ui.manuscript.trail_beside");
    layout->addWidget(beside_);

    // The link back to the offer: our own texts only, so the rich text
    // holds nothing from outside.
    inApp_ = new QLabel(this);
    inApp_->setObjectName("ui.manuscript.trail_in_app");
    inApp_->setTextFormat(Qt::RichText);
    inApp_->setWordWrap(true);
    inApp_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    inApp_->setText(localizedText("trailfolder.footer.in_app").toHtmlEscaped() + " <a href=\"choose\">" +
                    localizedText("trailfolder.footer.choose").toHtmlEscaped() + "</a>");
    inApp_->setAccessibleName(localizedText("trailfolder.footer.in_app") + " " +
                              localizedText("trailfolder.footer.choose"));
    connect(inApp_, &QLabel::linkActivated, this, [this] {
        if (session_ && session_->canOfferTrailFolder()) session_->setOffersTrailFolder(true);
    });
    layout->addWidget(inApp_);

    readOnly_ = wrappingLabel(localizedText("trailfolder.footer.read_only"), this);
    readOnly_->setObjectName("ui.manuscript.trail_in_app");
    layout->addWidget(readOnly_);
    refresh();
}

void TrailFooter::setSession(ManuscriptSession* session) {
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    session_ = session;
    if (session) {
        for (auto signal : {&ManuscriptSession::trailPlaceChanged, &ManuscriptSession::trailFolderChanged,
                            &ManuscriptSession::recentChanged}) {
            connections_.push_back(connect(session, signal, this, &TrailFooter::refresh));
        }
    }
    refresh();
}

TrailFooter::Line TrailFooter::line(const ManuscriptSession& session) {
    const RecentManuscript& recent = session.recent();
    if (recent.openedAs == RecentManuscript::OpenedAs::sample) return Line::none;
    if (session.offersTrailFolder()) return Line::none;
    if (session.trailMoved() && session.trailAnchor() && !recent.trailInApp) return Line::beside;
    if (session.canOfferTrailFolder()) return Line::inApp;
    if (recent.trailInApp) return Line::readOnly;
    return Line::none;
}

std::string TrailFooter::besideText(const ManuscriptSession& session) {
    const std::string file =
        session.trailAnchor() ? session.trailAnchor()->filename().string() + std::string(CheckCore::Trail::fileSuffix)
                              : std::string();
    std::string text = localizedFormat("trailfolder.beside", {file});
    if (session.trailMoved() == TrailMove::Outcome::merged) text += " " + localized("trailfolder.merged");
    return text;
}

void TrailFooter::refresh() {
    const Line shown = session_ ? line(*session_) : Line::none;
    if (shown == Line::beside) beside_->setText(QString::fromStdString(besideText(*session_)));
    beside_->setVisible(shown == Line::beside);
    inApp_->setVisible(shown == Line::inApp);
    readOnly_->setVisible(shown == Line::readOnly);
    setVisible(shown != Line::none);
}

}  // namespace QuorlatCheck
