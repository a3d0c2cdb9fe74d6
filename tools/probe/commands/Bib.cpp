// bib FILE...: the references of BibTeX files read in order as one
// bibliography (macros defined in one file serve the files after it).
// Each file is read as UTF-8, else as ISO Latin-1.
#include "../Probe.h"
#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Readers/TextFile.h"

namespace {

Probe::Command bib("bib", "bib FILE...", [](const Probe::Args& args) {
    if (args.empty()) throw Probe::UsageError("expected one or more BibTeX files");
    CheckCore::BibTeXReader::Macros macros = CheckCore::BibTeXReader::standardMacros();
    Support::Json out = Support::Json::array();
    for (const std::string& file : args) {
        const std::string text = CheckCore::TextFile::utf8OrLatin1(file);
        for (const auto& reference : CheckCore::BibTeXReader::references(text, macros)) out.push_back(reference.toJSON());
    }
    Probe::printJson(out);
    return 0;
});

}  // namespace
