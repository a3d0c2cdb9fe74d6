#include "QuorlatCheck/Manuscripts/WordFormat.h"

#include "CheckCore/Readers/DocxReader.h"
#include "CheckCore/Readers/TextFile.h"

namespace QuorlatCheck {

ManuscriptFormat::Read WordFormat::read(const ManuscriptSource& source, std::int64_t) const {
    const std::string bytes = CheckCore::TextFile::bytes(source.main, CheckCore::DocxReader::maxFileBytes);
    return {CheckCore::DocxReader().read(bytes, source.main.filename().string()), std::nullopt};
}

}  // namespace QuorlatCheck
