// bib FILE...: the references of BibTeX files read in order as one
// bibliography (macros defined in one file serve the files after it).
// Each file is read as UTF-8, else as ISO Latin-1. What the reader could not
// read whole (an entry left open, a value past the size limit) is told on
// standard error, one "FILE:LINE: ..." line each.
#include <iostream>

#include "../CheckInputs.h"

namespace {

Probe::Command bib("bib", "bib FILE...", [](const Probe::Args& args) {
    if (args.empty()) throw Probe::UsageError("expected one or more BibTeX files");
    const QuorlatCheck::BibliographyReader::Result read = Probe::readBibliography(args);
    Probe::printJson(QuorlatSupport::jsonArray(read.references));
    for (const auto& warning : read.warnings) std::cerr << "warning: " << warning << '\n';
    return 0;
});

}  // namespace
