// numbers: the number mentions of standard input, as a JSON array.
#include "../Probe.h"

namespace {

Probe::Command numbers("numbers", "numbers < TEXT", [](const Probe::Args& args) {
    if (!args.empty()) throw Probe::UsageError("expected no arguments");
    Probe::printJson(QuorlatSupport::jsonArray(CheckCore::Numbers::mentions(Probe::readInput(nullptr))));
    return 0;
});

}  // namespace
