#include "QuorlatCheck/Manuscripts/MarkdownFormat.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "CheckCore/CheckCore.h"

namespace QuorlatCheck {

ManuscriptFormat::Read MarkdownFormat::read(const ManuscriptSource& source, std::int64_t) const {
    return {CheckCore::MarkdownReader().read(CheckCore::TextFile::utf8(source.main), source.main.filename().string()),
            std::nullopt};
}

ManuscriptFormat::NamedBibliographies MarkdownFormat::namedBibliographies(const CheckCore::Manuscript&,
                                                                          const std::filesystem::path& mainFile) const {
    namespace fs = std::filesystem;
    NamedBibliographies out;
    const fs::path folder = mainFile.has_parent_path() ? mainFile.parent_path() : fs::path(".");
    std::string text;
    try {
        text = CheckCore::TextFile::utf8(mainFile);
    } catch (const QuorlatSupport::FailureBase&) {
    }
    std::set<fs::path> kept;
    for (const std::string& name : ManuscriptSource::yamlBibliographies(text)) {
        const fs::path file = (folder / name).lexically_normal();
        std::error_code ec;
        if (!fs::is_regular_file(file, ec) || !CheckCore::FilePaths::isInside(file, folder)) {
            if (std::find(out.missing.begin(), out.missing.end(), name) == out.missing.end())
                out.missing.push_back(name);
        } else if (kept.insert(file).second) {
            out.files.push_back(file);
        }
    }
    return out;
}

}  // namespace QuorlatCheck
