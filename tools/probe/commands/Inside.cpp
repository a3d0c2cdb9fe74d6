// inside FILE FOLDER: whether FILE lies inside FOLDER, as true or false.
#include "../Probe.h"

namespace {

Probe::Command inside("inside", "inside FILE FOLDER", [](const Probe::Args& args) {
    if (args.size() != 2) throw Probe::UsageError("expected FILE FOLDER");
    Probe::printJson(CheckCore::FilePaths::isInside(args[0], args[1]));
    return 0;
});

}  // namespace
