#include "QuorlatCheck/Manuscripts/ManuscriptLanguage.h"

#include <string_view>

#include "QuorlatCheck/Language/LanguageIdentification.h"
#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck {

ManuscriptLanguage ManuscriptLanguage::detect(const std::vector<CheckCore::Claim>& claims) {
    std::string text;
    std::size_t characters = 0;
    for (const CheckCore::Claim& claim : claims) {
        text += claim.text;
        text += '\n';
        // A line feed always ends a grapheme cluster, so claims count apart.
        characters += QuorlatSupport::graphemeCount(claim.text) + 1;
        if (characters > maxClaimCharacters) break;
    }
    return detect(text);
}

ManuscriptLanguage ManuscriptLanguage::detect(std::string_view text) {
    const std::string clean = QuorlatSupport::sanitizeUTF8(trimmingWhiteSpace(text));
    if (clean.empty()) return english();
    const LanguageIdentification identified = LanguageIdentification::identifyWithScript(clean);
    if (!identified.code || *identified.code == "en") return english();
    return other(*identified.code);
}

}  // namespace QuorlatCheck
