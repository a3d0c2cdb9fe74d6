// rank --paper TEXTFILE --claim TEXT: indexes a paper given as plain text
// (paragraphs separated by blank lines, all on page 1), ranks its passages
// against the claim and judges the claim by the rules; prints
// {"candidates": [...], "judgment": {...}}.
#include <sstream>

#include "../Probe.h"

namespace {

// Paragraphs of a plain text: runs of non-blank lines, each run's lines
// joined with single spaces.
std::vector<CheckCore::Paragraph> paragraphsOf(const std::string& text) {
    std::vector<CheckCore::Paragraph> out;
    std::string current;
    auto flush = [&] {
        if (current.empty()) return;
        CheckCore::Paragraph p;
        p.index = static_cast<std::int64_t>(out.size());
        p.page = 1;
        p.kind = CheckCore::Paragraph::Kind::body;
        p.text = std::move(current);
        out.push_back(std::move(p));
        current.clear();
    };
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t from = line.find_first_not_of(" \t");
        if (from == std::string::npos) {
            flush();
            continue;
        }
        std::size_t to = line.find_last_not_of(" \t");
        if (!current.empty()) current += ' ';
        current += line.substr(from, to - from + 1);
    }
    flush();
    return out;
}

Probe::Command rank("rank", "rank --paper TEXTFILE --claim TEXT", [](const Probe::Args& args) {
    const std::string* paper = nullptr;
    const std::string* claimText = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--paper" && i + 1 < args.size()) {
            paper = &args[++i];
        } else if (args[i] == "--claim" && i + 1 < args.size()) {
            claimText = &args[++i];
        } else {
            throw Probe::UsageError("unexpected argument " + args[i]);
        }
    }
    if (!paper || !claimText) throw Probe::UsageError("expected --paper TEXTFILE and --claim TEXT");

    const std::string key = "paper";
    CheckCore::PaperText text;
    text.source = CheckCore::PaperText::Source::given;
    text.pageCount = 1;
    text.paragraphs = paragraphsOf(Probe::readFile(*paper));
    CheckCore::PaperIndex index(key, text);

    CheckCore::Claim claim;
    claim.text = *claimText;
    claim.sourceText = *claimText;
    claim.works.push_back(CheckCore::CitedWork{key, std::nullopt, std::nullopt});

    // The five best passages, as a check keeps them for its judges.
    std::vector<CheckCore::Candidate> candidates = index.search(claim.text, 5);
    CheckCore::RuleJudge judge = CheckCore::RuleJudge::standard();
    CheckCore::Judgment judgment = judge.judge(claim, candidates, {index});

    QuorlatSupport::Json out = QuorlatSupport::Json::object();
    out["candidates"] = QuorlatSupport::jsonArray(candidates);
    out["judgment"] = toJSON(judgment);
    Probe::printJson(out);
    return 0;
});

}  // namespace
