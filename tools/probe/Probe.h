#pragma once
// The probe's subcommand registry. Each file in commands/ registers one or
// more subcommands with a static Probe::Command object; main() dispatches.
// A subcommand prints JSON with sorted keys on standard output and returns
// the exit status; a thrown QuorlatSupport::FailureBase is reported on standard
// error with its case name and exit status 1, an InputError with its plain
// sentence and exit status 1.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckCore/CheckCore.h"
#include "CheckCore/CheckCoreJSON.h"
#include "QuorlatSupport/Json.h"
#include "ReferenceHealth/ReferenceHealth.h"
#include "ReferenceHealth/ReferenceHealthJSON.h"

namespace Probe {

using Args = std::vector<std::string>;
using Handler = std::function<int(const Args& args)>;

struct Command {
    Command(std::string name, std::string usage, Handler handler);
};

// Reads all of standard input, or the named file (throws UsageError when it
// cannot be read).
std::string readInput(const std::string* path);
std::string readFile(const std::string& path);

// Prints one JSON value on its own line, keys sorted.
void printJson(const QuorlatSupport::Json& value);

// Bad arguments: printed with the usage, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An input that cannot serve, told in a plain sentence that says what is
// wrong and what to do: printed as it stands after the subcommand's name,
// exit status 1.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace Probe
