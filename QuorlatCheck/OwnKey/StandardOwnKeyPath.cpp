#include "QuorlatCheck/OwnKey/StandardOwnKeyPath.h"

#include "QuorlatCheck/OwnKey/OwnKeyAccess.h"
#include "QuorlatCheck/OwnKey/OwnKeyRunSetup.h"

namespace QuorlatCheck {

OwnKeyPath::Resolution StandardOwnKeyPath::resolve() {
    Resolution resolution;
    const OwnKeyAccess::Resolution access = OwnKeyAccess::resolve();
    if (const auto* use = std::get_if<OwnKeyAccess::Use>(&access)) {
        resolution.usable = JudgeEngine::ownKey(use->provider.id, use->model.id);
        if (auto context = OwnKeyRunSetup::make(*use, OwnKeySettings::standard()))
            resolution.context = std::make_shared<OwnKeyRunContext>(std::move(*context));
    } else if (const auto* unusable = std::get_if<OwnKeyAccess::Unusable>(&access)) {
        resolution.notUsed = unusable->reason;
    }
    return resolution;
}

}  // namespace QuorlatCheck
