#include "QuorlatCheck/Manuscripts/OpenableTypes.h"

namespace QuorlatCheck {

const std::vector<OpenableType>& openableManuscriptTypes() {
    static const std::vector<OpenableType> types{
        {"inode/directory", {}},
        {"application/zip", {"zip"}},
        {"text/x-tex", {"tex"}},
        {"text/x-bibtex", {"bib"}},
        {"text/markdown", {"md"}},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", {"docx"}},
        {"application/pdf", {"pdf"}},
        {"text/plain", {"txt"}},
    };
    return types;
}

}  // namespace QuorlatCheck
