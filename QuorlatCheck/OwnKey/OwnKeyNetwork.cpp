/*
 * Bridges Qt's network information to a mutex-guarded flag. start() loads the backend once and
 * connects its reachability signal to update(), which stores whether the state differs from
 * disconnected. Readers on any thread take the latest value under the same lock.
 */
#include "QuorlatCheck/OwnKey/OwnKeyNetwork.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace QuorlatCheck {

namespace {

OwnKeyNetwork::Reachability reachabilityOf(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
        case QNetworkInformation::Reachability::Unknown: return OwnKeyNetwork::Reachability::unknown;
        case QNetworkInformation::Reachability::Disconnected: return OwnKeyNetwork::Reachability::disconnected;
        case QNetworkInformation::Reachability::Local: return OwnKeyNetwork::Reachability::local;
        case QNetworkInformation::Reachability::Site: return OwnKeyNetwork::Reachability::site;
        case QNetworkInformation::Reachability::Online: return OwnKeyNetwork::Reachability::online;
    }
    // A value outside the listed cases maps to unknown.
    return OwnKeyNetwork::Reachability::unknown;
}

}  // namespace

OwnKeyNetwork& OwnKeyNetwork::shared() {
    static OwnKeyNetwork network;
    return network;
}

bool OwnKeyNetwork::start() {
    {
        std::lock_guard guard(lock_);
        // A later call returns whether an earlier one loaded a backend; because started_ is set
        // before loading, a failed load is never retried, and a call made while the first is still
        // loading sees false.
        if (started_) return backend_;
        started_ = true;
    }
    if (!QCoreApplication::instance() || !QNetworkInformation::loadBackendByName(u"glib")) return false;
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information) return false;
    // The connection's context is the information object itself, so the connection ends with that
    // object.
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, information,
                     [this](QNetworkInformation::Reachability reachability) { update(reachabilityOf(reachability)); });
    // The current state is taken at once, so satisfied() has a value without waiting for the first
    // change.
    update(reachabilityOf(information->reachability()));
    std::lock_guard guard(lock_);
    backend_ = true;
    return true;
}

bool OwnKeyNetwork::started() const {
    std::lock_guard guard(lock_);
    return started_;
}

bool OwnKeyNetwork::isOnline() const { return satisfied().value_or(true); }

std::optional<bool> OwnKeyNetwork::satisfied() const {
    std::lock_guard guard(lock_);
    return satisfied_;
}

void OwnKeyNetwork::update(Reachability reachability) {
    std::lock_guard guard(lock_);
    // Unknown, local, site and online all count as satisfied; only disconnected gives false.
    satisfied_ = reachability != Reachability::disconnected;
}

}  // namespace QuorlatCheck
