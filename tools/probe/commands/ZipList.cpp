// zip-list FILE: the central directory of a zip archive (a .docx, .jar or
// zipped project), as a JSON array of entries in directory order.
#include "../Probe.h"

namespace {

Probe::Command zipList("zip-list", "zip-list FILE", [](const Probe::Args& args) {
    if (args.size() != 1) throw Probe::UsageError("expected one zip archive");
    const std::string bytes = Probe::readFile(args[0]);
    Probe::printJson(QuorlatSupport::jsonArray(CheckCore::ZipArchive::entries(bytes)));
    return 0;
});

}  // namespace
