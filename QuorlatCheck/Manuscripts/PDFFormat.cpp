#include "QuorlatCheck/Manuscripts/PDFFormat.h"

#include <system_error>

#include "CheckCore/Readers/TextFile.h"

namespace fs = std::filesystem;

namespace QuorlatCheck {

ManuscriptFormat::Read PDFFormat::read(const ManuscriptSource& source, std::int64_t pdfMaxPages) const {
    std::error_code error;
    const fs::file_status status = fs::status(source.main, error);
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw QuorlatSupport::Error<CheckCore::TextFile::Failure>(CheckCore::TextFile::Failure::notRegularFile,
                                                                  source.main.string() + ": not a regular file");
    CheckCore::PDFManuscript::Result result = CheckCore::PDFManuscriptReader::read(source.main.string(), pdfMaxPages);
    CheckCore::Manuscript manuscript = result.manuscript;
    return {std::move(manuscript), std::move(result)};
}

std::optional<ReferenceHealth::HealthInput> PDFFormat::ownReferences(const Read& read) const {
    if (!read.pdf || read.pdf->references.empty()) return std::nullopt;
    return ReferenceHealth::HealthInput{read.pdf->references, std::nullopt, std::nullopt};
}

}  // namespace QuorlatCheck
