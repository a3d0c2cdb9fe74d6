/*
 * Decides the own key's resolution by checking, in a fixed order, the switch, a stored non-blank
 * key, the region, the dialect and the stored status, then the network. The parameterless form
 * gathers these signs from the region rule and the shared network monitor.
 */
#include "QuorlatCheck/OwnKey/OwnKeyAccess.h"

#include "CheckCore/Judges/OwnKeyDialect.h"
#include "CheckCore/Judges/OwnKeySecret.h"
#include "QuorlatCheck/OwnKey/MainlandKeyConfig.h"
#include "QuorlatCheck/OwnKey/OwnKeyNetwork.h"

namespace QuorlatCheck {

OwnKeyAccess::Resolution OwnKeyAccess::resolve(const OwnKeySettings& settings, const Signs& signs) {
    const OwnKeyProvider provider = settings.provider();
    if (!settings.isEnabled()) return Off{};
    const std::optional<std::string> key = settings.storedKey(provider.id);
    if (!key) return Off{};
    const std::string secret(CheckCore::trimmingWhitespaceAndNewlines(*key));
    // A key of only white space counts as no key and gives Off, not Unusable.
    if (secret.empty()) return Off{};
    const OwnKeyModel model = settings.model(provider);
    // The region is judged before the key's validity, so on the mainland even an invalid key is
    // reported as mainland.
    if (signs.mainland) return Unusable{JudgingPlan::KeyNotUsed::mainland};
    if (!CheckCore::ownKeyDialect(provider.id, model.id)) return Unusable{JudgingPlan::KeyNotUsed::invalidKey};
    if (settings.status(provider) == OwnKeySettings::Status::invalid)
        return Unusable{JudgingPlan::KeyNotUsed::invalidKey};
    // Comparing with false keeps the unknown state (none) usable.
    if (signs.online == false) return Unusable{JudgingPlan::KeyNotUsed::offline};
    return Use{provider, model, secret};
}

OwnKeyAccess::Resolution OwnKeyAccess::resolve() {
    const OwnKeySettings settings = OwnKeySettings::standard();
    Signs signs;
    signs.mainland = MainlandKeyConfig::isMainland(settings.defaults());
    signs.online = OwnKeyNetwork::shared().satisfied();
    return resolve(settings, signs);
}

}  // namespace QuorlatCheck
