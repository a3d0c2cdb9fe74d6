// ui-language ID...: the interface language each language or locale
// identifier names, as a JSON array of codes ("pt-PT"), null where none.
#include "../Probe.h"
#include "QuorlatCheck/Language/AppLanguage.h"

namespace {

Probe::Command uiLanguage("ui-language", "ui-language ID...", [](const Probe::Args& args) {
    if (args.empty()) throw Probe::UsageError("expected at least one identifier");
    QuorlatSupport::Json out = QuorlatSupport::Json::array();
    for (const std::string& identifier : args) {
        const auto language = QuorlatCheck::AppLanguage::fromIdentifier(identifier);
        out.push_back(language ? QuorlatSupport::Json(std::string(language->code())) : QuorlatSupport::Json(nullptr));
    }
    Probe::printJson(out);
    return 0;
});

}  // namespace
