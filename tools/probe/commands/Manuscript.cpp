// manuscript PATH: the claims and warnings of a LaTeX (.tex) or Markdown
// (.md) manuscript, as {"claims": [...], "warnings": [...]}.
#include <filesystem>

#include "../Probe.h"
#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Readers/MarkdownReader.h"
#include "ReferenceHealth/Support/Unicode.h"

namespace {

Probe::Command manuscript("manuscript", "manuscript PATH (.tex or .md)", [](const Probe::Args& args) {
    if (args.size() != 1) throw Probe::UsageError("expected one manuscript path");
    const std::filesystem::path path = args[0];
    const std::string extension = Support::lowercased(path.extension().string());
    CheckCore::Manuscript read;
    if (extension == ".tex" || extension == ".ltx") {
        read = CheckCore::LaTeXReader{}.read(path);
    } else if (extension == ".md" || extension == ".markdown") {
        read = CheckCore::MarkdownReader{}.read(path);
    } else {
        throw Probe::UsageError("unsupported manuscript kind: " + path.filename().string());
    }
    Support::Json claims = Support::Json::array();
    for (const auto& claim : read.claims) claims.push_back(claim.toJSON());
    Probe::printJson(Support::Json{{"claims", claims}, {"warnings", read.warnings}});
    return 0;
});

}  // namespace
