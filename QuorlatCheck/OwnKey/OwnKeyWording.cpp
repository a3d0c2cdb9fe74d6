#include "QuorlatCheck/OwnKey/OwnKeyWording.h"

#include <algorithm>
#include <vector>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKey/MainlandKeyConfig.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

int ownKeyPrivacyState(const OwnKeySettings& settings, bool mainland) {
    if (mainland) return 0;
    return settings.isOn() ? 2 : 1;
}

int ownKeyPrivacyState(SettingsStore& settings) {
    // The keyring is not read: whether a key is stored is the stored-key answer.
    const OwnKeySettings own(settings, nullptr);
    return ownKeyPrivacyState(own, MainlandKeyConfig::isMainland(settings));
}

int ownKeyPrivacyState() { return ownKeyPrivacyState(SettingsStore::standard()); }

std::string manuscriptPrivacyNote(int state) {
    switch (state) {
        case 1: return localized("ownkey.privacy.manuscript.no_key");
        case 2: return localized("ownkey.privacy.manuscript.key_on");
        default: return localized("welcome.privacy.manuscript");
    }
}

std::string papersPrivacyNote(int state) {
    return localized(state == 2 ? "ownkey.privacy.papers.key_on" : "papers.add_folder.footer");
}

std::optional<std::string> ownKeyPlanNote(const JudgingPlan& plan, const std::optional<OwnKeyModel>& model) {
    if (plan.keyNotUsed)
        return localized("ownkey.plan.not_used." + std::string(QuorlatSupport::rawValue(*plan.keyNotUsed)));
    if (plan.engine.isOwnKey() && model) return localizedFormat("ownkey.plan.using", {model->name});
    return std::nullopt;
}

std::string ownKeyModelName(const std::optional<std::string>& label) {
    if (!label) return "";
    // The pieces between slashes, empty ones left out.
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= label->size()) {
        const std::size_t slash = std::min(label->find('/', from), label->size());
        if (slash > from) pieces.push_back(label->substr(from, slash - from));
        from = slash + 1;
    }
    if (pieces.size() != 2) return *label;
    const auto provider = OwnKeyProvider::find(pieces[0]);
    if (!provider) return *label;
    const auto model = provider->model(pieces[1]);
    return model ? model->name : *label;
}

std::string ownKeyComparisonText(const CheckCore::CheckResult& result) {
    const CheckCore::Judgment& judgment = result.judgment;
    const std::string name = ownKeyModelName(judgment.method ? judgment.method->model : std::optional<std::string>());
    if (judgment.evidence && judgment.evidence->paragraph.page > 0)
        return localizedFormat("ownkey.compare.supported.text", {name, judgment.evidence->paragraph.page});
    return localizedFormat("ownkey.compare.supported.text.no_page", {name});
}

std::string ownKeyFailureMessage(CheckCore::OwnKeyFailure failure) {
    return localized("ownkey.error." + std::string(QuorlatSupport::rawValue(failure)));
}

}  // namespace QuorlatCheck
