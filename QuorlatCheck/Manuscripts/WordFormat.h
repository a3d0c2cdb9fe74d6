#pragma once
// Word manuscripts: one .docx file whose citation fields carry their own
// references, which are what the reference-health check reads.

#include "QuorlatCheck/Manuscripts/ManuscriptFormat.h"

namespace QuorlatCheck {

class WordFormat final : public ManuscriptFormat {
public:
    ManuscriptSource::Kind kind() const override { return ManuscriptSource::Kind::word; }
    // At most DocxReader::maxFileBytes.
    Read read(const ManuscriptSource& source, std::int64_t pdfMaxPages) const override;
    bool checksBibliographyFiles() const override { return false; }
};

}  // namespace QuorlatCheck
