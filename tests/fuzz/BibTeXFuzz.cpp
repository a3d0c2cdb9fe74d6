// The BibTeX reader on one bibliography file, as `quorlat-probe bib FILE`
// runs it: the file read as UTF-8 or else ISO Latin-1, its entries read with
// the month macros (with the warnings of what it could not read whole), each
// entry turned into a reference, all of it encoded.
// The reader is tolerant: nothing it reads may throw.
#include "CheckCore/Readers/BibTeXReader.h"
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
    const std::filesystem::path file = Fuzz::inputFile(data, size, "refs.bib");
    BibTeXReader::Macros macros = BibTeXReader::standardMacros();
    std::vector<std::string> warnings;
    const auto entries = BibTeXReader::entries(TextFile::utf8OrLatin1(file), macros, "refs.bib", warnings);
    std::vector<Reference> references;
    references.reserve(entries.size());
    for (const auto& entry : entries) references.push_back(BibTeXReader::reference(entry));
    QuorlatSupport::dumpJson(QuorlatSupport::jsonArray(references));
    return 0;
}
