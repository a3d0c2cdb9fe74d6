// content-language: the writing direction and the language of standard
// input, as {"direction": "rtl" | "ltr" | null, "language": code | null}.
#include "QuorlatCheck/Language/ContentLanguage.h"
#include "../Probe.h"

namespace {

using QuorlatCheck::ContentLanguage;
using QuorlatCheck::TextDirection;

Probe::Command contentLanguage("content-language", "content-language < TEXT", [](const Probe::Args& args) {
    if (!args.empty()) throw Probe::UsageError("expected no arguments");
    const std::string text = Probe::readInput(nullptr);
    const auto direction = ContentLanguage::direction(text);
    const auto language = ContentLanguage::language(text);
    QuorlatSupport::Json out = QuorlatSupport::Json::object();
    out["direction"] = direction ? QuorlatSupport::Json(*direction == TextDirection::rightToLeft ? "rtl" : "ltr")
                                 : QuorlatSupport::Json(nullptr);
    out["language"] = language ? QuorlatSupport::Json(*language) : QuorlatSupport::Json(nullptr);
    Probe::printJson(out);
    return 0;
});

}  // namespace
