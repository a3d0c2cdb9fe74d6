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
    Support::Json out = Support::Json::object();
    out["direction"] =
        direction ? Support::Json(*direction == TextDirection::rightToLeft ? "rtl" : "ltr") : Support::Json(nullptr);
    out["language"] = language ? Support::Json(*language) : Support::Json(nullptr);
    Probe::printJson(out);
    return 0;
});

}  // namespace
