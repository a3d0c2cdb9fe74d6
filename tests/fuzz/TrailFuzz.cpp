// The trail reader on one file at a manuscript's trail place, and the first
// save after it, as a check run does (TrailFile load, then save). What the
// file holds is never lost: a file that did not read cleanly is moved aside
// byte for byte before the first write; a clean file is replaced by a trail
// that reads back cleanly and equal to what was read, and keeps every text
// of the user's decisions as it stood.
#include <algorithm>

#include "CheckCore/Trail/TrailFile.h"
#include "FuzzTarget.h"
#include "QuorlatSupport/Json.h"

namespace {

constexpr std::size_t maxInputBytes = 128 * 1024;

// What is written when the file held no trail: the least a run writes.
CheckCore::Trail smallestTrail() {
    CheckCore::Trail trail;
    trail.manuscript.file = "paper.tex";
    return trail;
}

// Every text inside a decision of a check of the file read
// ("/checks/0/user_decision/note", also of retired checks) stands at the same
// place in the file written. Decisions live only in checks: the run-made
// sections (library, run, health) are read leniently and rebuilt by every
// run, so what a mutation puts there is not the user's.
bool isDecisionText(const std::string& pointer) {
    for (const char* list : {"/checks/", "/retired_checks/"}) {
        if (pointer.rfind(list, 0) != 0) continue;
        const std::size_t slash = pointer.find('/', std::string_view(list).size());
        return slash != std::string::npos && pointer.compare(slash, 15, "/user_decision/") == 0;
    }
    return false;
}

bool keepsDecisionTexts(std::string_view read, std::string_view written) {
    const auto before = QuorlatSupport::tryParseJson(read);
    const auto after = QuorlatSupport::tryParseJson(written);
    if (!before || !after) return !before;
    const QuorlatSupport::Json flatBefore = before->flatten();
    const QuorlatSupport::Json flatAfter = after->flatten();
    for (const auto& [pointer, value] : flatBefore.items()) {
        if (!value.is_string() || !isDecisionText(pointer)) continue;
        const auto kept = flatAfter.find(pointer);
        if (kept == flatAfter.end() || *kept != value) {
            std::fprintf(stderr, "fuzz: %s was %s\n", pointer.c_str(), value.dump().c_str());
            return false;
        }
    }
    return true;
}

std::size_t filesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace CheckCore;
    if (size > maxInputBytes) return -1;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path folder = Fuzz::scratch().fresh();
    const std::filesystem::path path = Trail::fileURL(folder / "paper.tex");
    Fuzz::writeFile(path, input);

    TrailFile file(path);
    const TrailFile::Loaded loaded = file.load();
    Fuzz::require(loaded.state != TrailFile::State::absent, "a file that exists is not absent");
    Fuzz::require(loaded.trail.has_value() ==
                      (loaded.state == TrailFile::State::clean || loaded.state == TrailFile::State::repaired),
                  "clean and repaired files, and only they, give a trail");
    Fuzz::require(loaded.state == TrailFile::State::clean || !loaded.problems.empty(),
                  "a file that did not read cleanly says why");

    const Trail toWrite = loaded.trail ? *loaded.trail : smallestTrail();
    TrailFile::Saved saved;
    try {
        saved = file.save(toWrite);
    } catch (const QuorlatSupport::JsonError&) {
        // Not encodable: nothing may have been moved or written.
        Fuzz::require(Fuzz::readFile(path) == input && filesIn(folder) == 1,
                      "a trail that cannot be encoded moves and writes nothing");
        return 0;
    }
    if (loaded.mustMoveAside()) {
        Fuzz::require(saved.movedAside.has_value(), "a file that did not read cleanly is moved aside");
        Fuzz::require(Fuzz::readFile(*saved.movedAside) == input, "the moved-aside file holds the bytes read");
    } else {
        Fuzz::require(!saved.movedAside, "a clean file is replaced in place");
    }
    const TrailFile::Loaded again = TrailFile(path).load();
    Fuzz::require(again.state == TrailFile::State::clean, "a written trail reads back cleanly");
    Fuzz::require(again.trail && *again.trail == toWrite, "a written trail reads back equal");
    if (loaded.state == TrailFile::State::clean)
        Fuzz::require(keepsDecisionTexts(input, Fuzz::readFile(path)), "a clean file's decision texts are kept");
    return 0;
}
