// manuscript PATH: the claims and warnings of a LaTeX (.tex), Markdown
// (.md) or Word (.docx) manuscript, as {"claims": [...], "warnings": [...]}.
#include "../CheckInputs.h"

namespace {

Probe::Command manuscript("manuscript", "manuscript PATH (.tex, .md or .docx)", [](const Probe::Args& args) {
    if (args.size() != 1) throw Probe::UsageError("expected one manuscript path");
    const CheckCore::Manuscript read = Probe::readManuscript(args[0]);
    Support::Json claims = Support::jsonArray(read.claims);
    Probe::printJson(Support::Json{{"claims", claims}, {"warnings", read.warnings}});
    return 0;
});

}  // namespace
