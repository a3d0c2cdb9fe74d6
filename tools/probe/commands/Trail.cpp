// trail merge A B: the merged trail of two trail files of one manuscript, as
// the trail file's bytes; A is the trail kept (the one beside the
// manuscript), B the one merged into it.
// trail move OLD NEW: moves the trail file OLD to NEW the way the
// application moves a trail beside its manuscript (merged with a trail
// already at NEW) and prints {"outcome": ...}; a move that fails prints its
// case name on standard error (exit status 1) and leaves both files.
// trail summary TRAIL --family DIR: writes the trail's summary file below the
// family folder DIR and prints its path as a JSON string.
//
// A file that is not a trail, or of a newer format, is refused (exit status
// 1); what the lenient reading of a trail had to drop is told on standard
// error. A trail whose manuscript has no usable identifier gets no summary
// (exit status 1).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "../Probe.h"
#include "QuorlatCheck/Session/Files/TrailMove.h"
#include "QuorlatSupport/AtomicFile.h"

namespace {

using CheckCore::Trail;
using CheckCore::TrailFile;
using CheckCore::TrailSummary;

Trail readTrail(const std::string& path) {
    TrailFile::Loaded loaded = TrailFile(path).load();
    switch (loaded.state) {
        case TrailFile::State::absent: throw Probe::InputError(path + ": no such file");
        case TrailFile::State::newerSchema:
            throw Probe::InputError(path + " was written by a newer version (schema " +
                                    std::to_string(loaded.version.value_or(0)) + "); update the probe to read it");
        case TrailFile::State::unreadable:
            if (loaded.tooLarge) throw Probe::InputError(loaded.problems.front());
            throw Probe::InputError(path + " is not an audit trail (" +
                                    (loaded.problems.empty() ? std::string("unreadable") : loaded.problems.front()) +
                                    "); give a .quorlat-check.json file");
        case TrailFile::State::clean:
        case TrailFile::State::repaired: break;
    }
    for (const std::string& repair : loaded.problems)
        std::cerr << "quorlat-probe trail: " << path << ": " << repair << "\n";
    return std::move(*loaded.trail);
}

int merge(const Probe::Args& args) {
    if (args.size() != 3) throw Probe::UsageError("expected merge KEPT OTHER");
    Trail kept = readTrail(args[1]);
    const Trail other = readTrail(args[2]);
    // Kept within what a trail may hold, so that the merged file reads again.
    std::string bytes;
    try {
        bytes = TrailFile::encodedWithinBound(std::move(kept).merged(other));
    } catch (const QuorlatSupport::AtomicFile::Error& e) {
        throw Probe::InputError(std::string("the merged trail cannot be written: ") + e.what());
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}

int move(const Probe::Args& args) {
    if (args.size() != 3) throw Probe::UsageError("expected move OLD NEW");
    const auto outcome = QuorlatCheck::TrailMove::move(args[1], args[2]);
    Probe::printJson(QuorlatSupport::Json{{"outcome", std::string(QuorlatCheck::caseName(outcome))}});
    return 0;
}

int summary(const Probe::Args& args) {
    std::optional<std::string> trailPath, family;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--family") {
            if (i + 1 >= args.size()) throw Probe::UsageError("--family needs a folder");
            family = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            throw Probe::UsageError("unknown option " + args[i]);
        } else if (trailPath) {
            throw Probe::UsageError("too many arguments");
        } else {
            trailPath = args[i];
        }
    }
    if (!trailPath || !family) throw Probe::UsageError("expected summary TRAIL --family DIR");
    const TrailSummary summary(readTrail(*trailPath));
    std::optional<std::filesystem::path> written;
    try {
        written = summary.write(*family);
    } catch (const std::exception& e) {
        // A folder on the way that leads out of the family folder, or the
        // file system's refusal.
        throw Probe::InputError(*family + ": the trail summary could not be written (" + e.what() + ")");
    }
    if (!written)
        throw Probe::InputError(*trailPath +
                                ": the manuscript has no usable identifier (1 to 64 ASCII letters, digits or \"-\"), "
                                "so no summary file is written");
    Probe::printJson(written->string());
    return 0;
}

Probe::Command trail("trail", "trail merge KEPT OTHER | trail move OLD NEW | trail summary TRAIL --family DIR",
                     [](const Probe::Args& args) {
                         if (!args.empty() && args[0] == "merge") return merge(args);
                         if (!args.empty() && args[0] == "move") return move(args);
                         if (!args.empty() && args[0] == "summary") return summary(args);
                         throw Probe::UsageError("expected 'merge', 'move' or 'summary'");
                     });

}  // namespace
