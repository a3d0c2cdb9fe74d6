#include "QuorlatCheck/Manuscripts/LoadedManuscript.h"

namespace QuorlatCheck {

std::unordered_map<std::string, CheckCore::Reference> LoadedManuscript::referencesByKey() const {
    std::unordered_map<std::string, CheckCore::Reference> byKey;
    for (const CheckCore::Reference& reference : bibReferences) byKey.try_emplace(reference.key, reference);
    for (const CheckCore::Claim& claim : manuscript.claims)
        for (const CheckCore::CitedWork& work : claim.works)
            if (work.embedded) byKey.try_emplace(work.key, *work.embedded);
    return byKey;
}

}  // namespace QuorlatCheck
