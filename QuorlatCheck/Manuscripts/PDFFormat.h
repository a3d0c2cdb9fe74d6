#pragma once
// PDF manuscripts: the text of the pages, the printed citation markers
// resolved to the items of the manuscript's own reference list, which is
// what the reference-health check reads.

#include "QuorlatCheck/Manuscripts/ManuscriptFormat.h"

namespace QuorlatCheck {

class PDFFormat final : public ManuscriptFormat {
public:
    ManuscriptSource::Kind kind() const override { return ManuscriptSource::Kind::pdf; }
    // Something that is there but no regular file (the PDF library would
    // wait on a pipe or a device) throws TextFile::Failure::notRegularFile.
    Read read(const ManuscriptSource& source, std::int64_t pdfMaxPages) const override;
    bool checksBibliographyFiles() const override { return false; }
    // The reference list's items, no cited and no bibliography keys;
    // nothing when the list gave no item.
    std::optional<ReferenceHealth::HealthInput> ownReferences(const Read& read) const override;
};

}  // namespace QuorlatCheck
