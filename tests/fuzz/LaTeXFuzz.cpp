// The LaTeX reader on a project folder, as `quorlat-probe manuscript
// main.tex` runs it. One input holds the whole project: the main file, then
// any further files, each starting with a line "%%%% NAME" (NAME a relative
// path of letters, digits, ".", "-", "_" and "/"), so that includes,
// cycles, depth and missing files are all reached. Files are written into a
// "project" folder; a sibling "outside.tex" tempts includes to leave it.
// The reader either reads the project or fails with its own refusals, and
// every file it read lies inside the project folder.
#include <vector>

#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Text/FilePaths.h"
#include "FuzzTarget.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/JsonForm.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t maxInputBytes = 64 * 1024;
constexpr std::size_t maxFiles = 12;
constexpr std::string_view marker = "\n%%%% ";

// A file name as the input gives it, or nothing when it is not one the
// target writes (it may still be named by an include: then it is missing).
bool writableName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '/') return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_' || c == '/';
        if (!plain) return false;
    }
    for (const auto& part : fs::path(name)) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace CheckCore;
    if (size > maxInputBytes) return -1;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const fs::path work = Fuzz::scratch().fresh();
    const fs::path project = work / "project";
    fs::create_directories(project);
    Fuzz::writeFile(work / "outside.tex", "Outside the project \\cite{outside}.\n");

    // Split the input into the main file and the named files after it.
    std::size_t start = 0;
    std::string name = "main.tex";
    std::size_t written = 0;
    while (true) {
        const std::size_t next = input.find(marker, start);
        const std::string_view text =
            input.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
        if (writableName(name) && written < maxFiles) {
            const fs::path path = project / name;
            std::error_code ec;
            fs::create_directories(path.parent_path(), ec);
            if (!ec && !fs::is_directory(path, ec)) {
                Fuzz::writeFile(path, text);
                ++written;
            }
        }
        if (next == std::string_view::npos) break;
        const std::size_t nameStart = next + marker.size();
        const std::size_t lineEnd = input.find('\n', nameStart);
        name = std::string(
            input.substr(nameStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - nameStart));
        if (lineEnd == std::string_view::npos) break;
        start = lineEnd + 1;
    }
    if (!fs::is_regular_file(project / "main.tex")) return 0;

    try {
        const Manuscript read = LaTeXReader{}.read(project / "main.tex");
        Fuzz::require(read.format == Manuscript::Format::latex, "a LaTeX manuscript says so");
        Fuzz::require(!read.files.empty() && read.files.front() == "main.tex", "the main file is read first");
        for (const std::string& file : read.files)
            Fuzz::require(FilePaths::isInside(project / file, project), "every file read lies inside the project");
        QuorlatSupport::dumpJson(
            QuorlatSupport::Json{{"claims", QuorlatSupport::jsonArray(read.claims)}, {"warnings", read.warnings}});
    } catch (const QuorlatSupport::Error<TextFile::Failure>&) {
        // The main file is not UTF-8: the reader's documented refusal.
    } catch (const QuorlatSupport::Error<LaTeXReader::Failure>&) {
        // Over the reader's limits.
    }
    return 0;
}
