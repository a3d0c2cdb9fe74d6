// tokens: the tokens and index terms of standard input,
// as {"tokens": [...], "terms": [...]}.
#include "../Probe.h"

namespace {

Probe::Command tokens("tokens", "tokens < TEXT", [](const Probe::Args& args) {
    if (!args.empty()) throw Probe::UsageError("expected no arguments");
    std::string text = Probe::readInput(nullptr);
    QuorlatSupport::Json out = QuorlatSupport::Json::object();
    out["tokens"] = CheckCore::Tokenizer::words(text);
    out["terms"] = CheckCore::Tokenizer::terms(text);
    Probe::printJson(out);
    return 0;
});

}  // namespace
