// sha256 [FILE]: the lower-case hex digest of a file or of standard input.
#include <cstdio>

#include "../Probe.h"
#include "CheckCore/Text/SHA256Digest.h"

namespace {

Probe::Command sha256("sha256", "sha256 [FILE]", [](const Probe::Args& args) {
    if (args.size() > 1) throw Probe::UsageError("too many arguments");
    std::string bytes = Probe::readInput(args.empty() ? nullptr : &args[0]);
    std::printf("%s\n", CheckCore::SHA256Digest::hexOf(CheckCore::SHA256Digest::hash(bytes)).c_str());
    return 0;
});

}  // namespace
