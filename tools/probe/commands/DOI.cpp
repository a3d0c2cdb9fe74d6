// doi normalize TEXT: the normalised DOI as a JSON string, or null.
// doi find: the DOIs found in standard input, as a JSON array.
#include "../Probe.h"

namespace {

Probe::Command doi("doi", "doi normalize TEXT | doi find", [](const Probe::Args& args) {
    if (args.size() == 2 && args[0] == "normalize") {
        auto normalized = CheckCore::DOI::normalize(args[1]);
        Probe::printJson(normalized ? QuorlatSupport::Json(*normalized) : QuorlatSupport::Json(nullptr));
        return 0;
    }
    if (args.size() == 1 && args[0] == "find") {
        Probe::printJson(CheckCore::DOI::find(Probe::readInput(nullptr)));
        return 0;
    }
    throw Probe::UsageError("expected 'normalize TEXT' or 'find'");
});

}  // namespace
