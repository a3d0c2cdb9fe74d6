// rawref: parses each line of standard input as one free-text reference and
// prints its raw-reference record as one JSON line. Blank lines are skipped.
#include "../Probe.h"

namespace {

Probe::Command rawref("rawref", "rawref  (standard input, one reference per line)", [](const Probe::Args& args) {
    if (!args.empty()) throw Probe::UsageError("rawref takes no arguments");
    const std::string input = Probe::readInput(nullptr);
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t\f\v") == std::string::npos) continue;
        Probe::printJson(toJSON(ReferenceHealth::RawReference(line)));
    }
    return 0;
});

}  // namespace
