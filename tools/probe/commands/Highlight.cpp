// highlight: the compare screen's marks of a cited sentence and a passage,
// each against the other, in character (grapheme) ranges:
// {"passage": marks, "sentence": marks}.
#include "../Probe.h"
#include "QuorlatCheck/Results/Highlighter/Highlighter.h"

#include <optional>

namespace {

using QuorlatCheck::Highlighter;

Probe::Command highlight("highlight", "highlight --sentence TEXT --passage TEXT", [](const Probe::Args& args) {
    std::optional<std::string> sentence, passage;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i + 1 >= args.size()) throw Probe::UsageError("missing the value of " + args[i]);
        if (args[i] == "--sentence" && !sentence)
            sentence = args[++i];
        else if (args[i] == "--passage" && !passage)
            passage = args[++i];
        else
            throw Probe::UsageError("unexpected argument " + args[i]);
    }
    if (!sentence || !passage) throw Probe::UsageError("expected --sentence TEXT and --passage TEXT");
    QuorlatSupport::Json out = QuorlatSupport::Json::object();
    out["sentence"] = Highlighter::sentence(*sentence, *passage).toJSON();
    out["passage"] = Highlighter::passage(*passage, *sentence).toJSON();
    Probe::printJson(out);
    return 0;
});

}  // namespace
