#include "QuorlatCheck/Updates/UpdateFlow.h"

#include <QByteArray>
#include <QString>

namespace QuorlatCheck {

std::optional<BridgeUpdateEvent> bridgeUpdateEvent(std::int64_t code) noexcept {
    if (code < 0 || code > 6) return std::nullopt;
    return static_cast<BridgeUpdateEvent>(code);
}

namespace UpdateFlow {

const char* caseName(Origin origin) noexcept {
    return origin == Origin::checkForUpdates ? "checkForUpdates" : "update";
}

std::optional<Origin> originOfLaunchValue(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    if (*value == "check") return Origin::checkForUpdates;
    const QString lowered = QString::fromStdString(*value).trimmed().toLower();
    if (lowered == "true" || lowered == "yes" || lowered == "1") return Origin::update;
    return std::nullopt;
}

std::string Phase::text() const {
    const auto number = [](const std::optional<double>& value) {
        return value ? QByteArray::number(*value, 'g', 6).toStdString() : std::string("nil");
    };
    switch (kind) {
        case Kind::available: return "available(" + version + ")";
        case Kind::downloading: return "downloading(" + number(fraction) + ")";
        case Kind::extracting: return "extracting(" + number(fraction) + ")";
        case Kind::failed: return "failed(" + message.value_or("nil") + ")";
        case Kind::idle: return "idle";
        case Kind::checking: return "checking";
        case Kind::installing: return "installing";
        case Kind::upToDate: return "upToDate";
    }
    return "idle";
}

}  // namespace UpdateFlow

}  // namespace QuorlatCheck
