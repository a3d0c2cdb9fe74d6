// golden FOLDER [--write]: runs a golden folder of cases, papers and
// manuscripts and prints one line per difference from its "expected.json"
// (exit status 1 when there is any, 0 when the run matches); with --write
// the run's outcome replaces "expected.json" instead.
#include <cstdio>
#include <filesystem>
#include <string>

#include "../Probe.h"

namespace {

Probe::Command golden("golden", "golden FOLDER [--write]", [](const Probe::Args& args) {
    std::optional<std::string> folder;
    bool write = false;
    for (const std::string& arg : args) {
        if (arg == "--write") {
            write = true;
        } else if (!arg.empty() && arg[0] == '-') {
            throw Probe::UsageError("unknown option " + arg);
        } else if (folder) {
            throw Probe::UsageError("too many arguments");
        } else {
            folder = arg;
        }
    }
    if (!folder) throw Probe::UsageError("missing golden folder");
    const std::filesystem::path path(*folder);
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        throw Probe::InputError(*folder + " is not a folder; give the golden folder that holds cases.json");
    if (!std::filesystem::exists(path / "cases.json", error))
        throw Probe::InputError(*folder + " has no cases.json; a golden folder needs its list of cases");

    if (write) {
        CheckCore::Golden::writeExpected(path);
        return 0;
    }
    if (!std::filesystem::exists(path / "expected.json", error))
        throw Probe::InputError(*folder + " has no expected.json; run with --write to record the expectations");
    const auto lines = CheckCore::Golden::verify(path);
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    return lines.empty() ? 0 : 1;
});

}  // namespace
