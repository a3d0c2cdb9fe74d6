// bib FILE...: the references of BibTeX files read in order as one
// bibliography (macros defined in one file serve the files after it).
// Each file is read as UTF-8, else as ISO Latin-1.
#include "../CheckInputs.h"

namespace {

Probe::Command bib("bib", "bib FILE...", [](const Probe::Args& args) {
    if (args.empty()) throw Probe::UsageError("expected one or more BibTeX files");
    Probe::printJson(Support::jsonArray(Probe::referencesOf(Probe::readBibliography(args))));
    return 0;
});

}  // namespace
