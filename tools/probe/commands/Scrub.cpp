// scrub: standard input as a crash report would carry it: paths in the
// user's folders become "<path>", API keys are masked. Prints the text.
#include <cstdio>

#include "../Probe.h"
#include "QuorlatCheck/Observability/CheckObservability.h"

namespace {

Probe::Command scrub("scrub", "scrub < TEXT", [](const Probe::Args& args) {
    if (!args.empty()) throw Probe::UsageError("expected no arguments");
    const std::string scrubbed = QuorlatCheck::CheckObservability::scrub(Probe::readInput(nullptr));
    std::fwrite(scrubbed.data(), 1, scrubbed.size(), stdout);
    return 0;
});

}  // namespace
