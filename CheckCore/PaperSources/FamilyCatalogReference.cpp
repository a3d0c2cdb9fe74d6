// A catalog paper as a reference of the manuscript's library. Kept apart
// from the catalog reader because it needs the BibTeX reader (for the DOI of
// the paper's BibTeX text), which reading catalogs does not.
#include "CheckCore/PaperSources/FamilyCatalog.h"
#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Records/DOI.h"

namespace CheckCore {

Reference FamilyCatalog::Paper::reference(const std::optional<std::string>& edition) const {
    // Only the first BibTeX entry's DOI is taken from the BibTeX text.
    std::optional<std::string> doiSource;
    const auto entries = BibTeXReader::references(bibtex);
    if (!entries.empty() && entries.front().doi) doiSource = entries.front().doi;
    if (!doiSource) doiSource = doi;

    Reference r;
    r.key = citeKey;
    if (doiSource) r.doi = DOI::normalize(*doiSource);
    r.title = title;
    r.authors = authors;
    r.year = year;
    r.libraryID = id;
    r.notices.reserve(notices.size());
    for (const Notice& n : notices) r.notices.push_back(n.kind);
    if (edition) r.familyRef = familyRef(*edition);
    return r;
}

}  // namespace CheckCore
