#include "QuorlatCheck/Shell/PlaceholderSession.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"

namespace QuorlatCheck {

PlaceholderSession::PlaceholderSession(RecentManuscript recent, DetectedSource source,
                                       std::shared_ptr<ScopedAccess> access)
    : recent_(std::move(recent)), source_(std::move(source)), access_(std::move(access)) {}

SessionMaker PlaceholderSession::maker() {
    return [](const RecentManuscript& recent, const DetectedSource& source, std::shared_ptr<ScopedAccess> access) {
        return std::make_shared<PlaceholderSession>(recent, source, std::move(access));
    };
}

void PlaceholderSession::load() {
    if (closed_ || state_ == State::loading) return;
    state_ = State::loading;
    emit stateChanged();
    ManuscriptSource source{static_cast<ManuscriptSource::Kind>(source_.kind), source_.main, source_.bibs,
                            source_.folder};
    std::weak_ptr<PlaceholderSession> weak = weak_from_this();
    QThreadPool::globalInstance()->start([source = std::move(source), weak] {
        State state = State::loaded;
        std::string summary;
        try {
            const LoadedManuscript loaded = ManuscriptLoader::load(source);
            summary = std::to_string(loaded.manuscript.claims.size()) + " cited sentences, " +
                      std::to_string(loaded.bibReferences.size()) + " references";
        } catch (const std::exception& error) {
            state = State::failed;
            summary = localized("open.error.unreadable") + " " + error.what();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, state, summary] {
                if (auto session = weak.lock()) session->finish(state, summary);
            },
            Qt::QueuedConnection);
    });
}

void PlaceholderSession::scheduleFamilyRefresh(std::function<void()> done) {
    if (done) done();
}

void PlaceholderSession::finish(State state, std::string summary) {
    if (closed_) return;
    state_ = state;
    summary_ = std::move(summary);
    emit stateChanged();
}

}  // namespace QuorlatCheck
