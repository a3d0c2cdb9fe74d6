// The Word reader on one document part: the input is "word/document.xml"
// (and, read a second time, "word/footnotes.xml") of a Word file zipped
// here, read as `quorlat-probe manuscript FILE.docx` reads it. Malformed XML
// and payloads are the reader's warnings or plain text, never a failure;
// every citation carries works; what it reads encodes as the probe prints
// it. The citation payload readers also get the input on its own.
#include "CheckCore/Readers/DocxReader.h"
#include "CheckCore/Records/JSONForms.h"
#include "FuzzTarget.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/JsonForm.h"

namespace {

constexpr std::size_t maxInputBytes = 64 * 1024;

void put16(std::string& s, std::size_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& s, std::size_t v) {
    put16(s, v & 0xFFFF);
    put16(s, (v >> 16) & 0xFFFF);
}

// A zip archive of stored entries.
std::string storedZip(const std::vector<std::pair<std::string, std::string_view>>& files) {
    std::string out, directory;
    for (const auto& [name, data] : files) {
        const std::size_t offset = out.size();
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, 0);
        put32(out, data.size());
        put32(out, data.size());
        put16(out, name.size());
        put16(out, 0);
        out += name;
        out += data;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, 0);
        put32(directory, data.size());
        put32(directory, data.size());
        put16(directory, name.size());
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    const std::size_t start = out.size();
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, files.size());
    put16(out, files.size());
    put32(out, directory.size());
    put32(out, start);
    put16(out, 0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace CheckCore;
    if (size > maxInputBytes) return -1;
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = Fuzz::scratch().fresh() / "paper.docx";
    Fuzz::writeFile(file, storedZip({{"word/document.xml", xml}, {"word/footnotes.xml", xml}}));
    const Manuscript read = DocxReader{}.read(file);
    Fuzz::require(read.format == Manuscript::Format::docx, "a Word manuscript says so");
    Fuzz::require(read.files.size() == 2, "the footnotes are a file of their own");
    for (const Claim& claim : read.claims) {
        Fuzz::require(!claim.works.empty(), "every claim cites a work");
        Fuzz::require(claim.location.paragraph && *claim.location.paragraph >= 1, "claims are located by paragraph");
    }
    QuorlatSupport::dumpJson(
        QuorlatSupport::Json{{"claims", QuorlatSupport::jsonArray(read.claims)}, {"warnings", read.warnings}});

    for (const auto& works : {DocxReader::citedWorksFromCSLJSON(xml), DocxReader::citedWorksFromInstruction(xml),
                              DocxReader::citedWorksFromTag(xml)})
        if (works) Fuzz::require(!works->empty(), "a citation has works");
    return 0;
}
