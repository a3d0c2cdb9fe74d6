// The Markdown reader on one manuscript file, as `quorlat-probe manuscript
// FILE.md` runs it: the reader either reads the file or fails with one of
// the text-file failures; what it reads encodes as the probe prints it.
#include "CheckCore/Readers/MarkdownReader.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Records/JSONForms.h"
#include "FuzzTarget.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/JsonForm.h"

namespace {

constexpr std::size_t maxInputBytes = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace CheckCore;
    if (size > maxInputBytes) return -1;
    const std::filesystem::path file = Fuzz::inputFile(data, size, "paper.md");
    try {
        const Manuscript read = MarkdownReader{}.read(file);
        Fuzz::require(read.format == Manuscript::Format::markdown, "a Markdown manuscript says so");
        QuorlatSupport::dumpJson(
            QuorlatSupport::Json{{"claims", QuorlatSupport::jsonArray(read.claims)}, {"warnings", read.warnings}});
    } catch (const QuorlatSupport::Error<TextFile::Failure>&) {
        // Not UTF-8 (or too large): the reader's documented refusal.
    }
    return 0;
}
