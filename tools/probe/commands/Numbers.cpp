// numbers: the number mentions of standard input, as a JSON array.
#include "../Probe.h"
#include "CheckCore/Text/Numbers.h"

namespace {

Probe::Command numbers("numbers", "numbers < TEXT", [](const Probe::Args& args) {
    if (!args.empty()) throw Probe::UsageError("expected no arguments");
    Support::Json out = Support::Json::array();
    for (const auto& mention : CheckCore::Numbers::mentions(Probe::readInput(nullptr))) out.push_back(mention.toJSON());
    Probe::printJson(out);
    return 0;
});

}  // namespace
