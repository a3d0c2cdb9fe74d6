#include "QuorlatCheck/Manuscripts/MarkdownFormat.h"

#include "CheckCore/Readers/MarkdownReader.h"
#include "CheckCore/Readers/TextFile.h"

namespace QuorlatCheck {

ManuscriptFormat::Read MarkdownFormat::read(const ManuscriptSource& source, std::int64_t) const {
    return {CheckCore::MarkdownReader().read(CheckCore::TextFile::utf8(source.main), source.main.filename().string()),
            std::nullopt};
}

}  // namespace QuorlatCheck
