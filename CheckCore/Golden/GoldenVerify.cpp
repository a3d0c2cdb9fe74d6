// Comparison of a fresh golden run with the stored expectations, and the
// rewriting of "expected.json".

#include <array>
#include <cmath>
#include <map>

#include "CheckCore/Golden/Golden.h"
#include "QuorlatSupport/AtomicFile.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

constexpr std::string_view arrow = " \u2192 ";
constexpr std::size_t shownCharacters = 60;

// Tolerances matching the rounding of the run (4 and 6 decimals).
constexpr double scoreTolerance = 0.0001;
constexpr double coverageTolerance = 0.000001;

bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

bool sameText(const std::string& a, const std::string& b) { return a == b || QuorlatSupport::canonicallyEqual(a, b); }

bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameText(a[i], b[i])) return false;
    return true;
}

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameText(*a, *b);
}

std::string issueList(const std::vector<std::string>& issues) {
    std::string out = "[";
    for (std::size_t i = 0; i < issues.size(); ++i) {
        if (i > 0) out += ", ";
        out.push_back('"');
        for (char ch : issues[i]) {
            if (ch == '"' || ch == '\\') out.push_back('\\');
            out.push_back(ch);
        }
        out.push_back('"');
    }
    out.push_back(']');
    return out;
}

bool matches(const Golden::ExpectedCandidate& e, const Golden::ExpectedCandidate& a) {
    return sameText(e.key, a.key) && e.page == a.page && e.paragraph == a.paragraph &&
           sameTexts(e.numbers, a.numbers) && near(e.score, a.score, scoreTolerance) &&
           near(e.coverage, a.coverage, coverageTolerance);
}

bool matches(const Golden::ExpectedHybrid& e, const Golden::ExpectedHybrid& a) {
    return sameText(e.key, a.key) && e.page == a.page && e.paragraph == a.paragraph &&
           near(e.similarity, a.similarity, scoreTolerance) && near(e.fused, a.fused, coverageTolerance);
}

bool matches(const Golden::ExpectedClaim& e, const Golden::ExpectedClaim& a) {
    return sameText(e.text, a.text) && sameTexts(e.keys, a.keys) && sameText(e.claimHash, a.claimHash) &&
           e.line == a.line && e.page == a.page;
}

template <typename T>
std::string place(const T& entry, double value) {
    return entry.key + " p." + std::to_string(entry.page) + " \u00b6" + std::to_string(entry.paragraph) + " " +
           Golden::numberText(value);
}

void compareCase(const Golden::ExpectedCase& e, const Golden::ExpectedCase& a, std::vector<std::string>& lines) {
    const std::string& id = e.id;
    if (!sameText(e.claimHash, a.claimHash)) lines.push_back(id + ": claim_hash");

    if (e.candidates.size() != a.candidates.size())
        lines.push_back(id + ": candidates " + std::to_string(e.candidates.size()) + std::string(arrow) +
                        std::to_string(a.candidates.size()));
    for (std::size_t i = 0; i < std::min(e.candidates.size(), a.candidates.size()); ++i) {
        const auto& ec = e.candidates[i];
        const auto& ac = a.candidates[i];
        if (matches(ec, ac)) continue;
        lines.push_back(id + ": candidate " + place(ec, ec.coverage) + std::string(arrow) + place(ac, ac.coverage));
        break;
    }

    static const std::vector<Golden::ExpectedHybrid> none;
    const auto& eh = e.hybrid ? *e.hybrid : none;
    const auto& ah = a.hybrid ? *a.hybrid : none;
    if (eh.size() != ah.size())
        lines.push_back(id + ": hybrid " + std::to_string(eh.size()) + std::string(arrow) + std::to_string(ah.size()));
    for (std::size_t i = 0; i < std::min(eh.size(), ah.size()); ++i) {
        if (matches(eh[i], ah[i])) continue;
        lines.push_back(id + ": hybrid " + place(eh[i], eh[i].fused) + std::string(arrow) + place(ah[i], ah[i].fused));
        break;
    }

    if (!sameOptionalText(e.candidatesHash, a.candidatesHash)) lines.push_back(id + ": candidates_hash");
    if (!sameText(e.ruleVerdict, a.ruleVerdict) || !sameTexts(e.ruleIssues, a.ruleIssues))
        lines.push_back(id + ": rule " + e.ruleVerdict + " " + issueList(e.ruleIssues) + std::string(arrow) +
                        a.ruleVerdict + " " + issueList(a.ruleIssues));
    if (e.signals != a.signals) lines.push_back(id + ": signals");
    if (!sameOptionalText(e.inputHash, a.inputHash)) lines.push_back(id + ": input_hash (prompt differs)");
}

}  // namespace

std::string Golden::numberText(double value) {
    // nlohmann's shortest round-trip form: "0.5", "1.0", "5e-05". Stored
    // files never hold other values (JSON has none); records built in code
    // might.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::array<char, 64> buffer{};
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(static_cast<const char*>(buffer.data()), end);
}

std::vector<std::string> Golden::compare(const Expected& stored, const Expected& fresh) {
    std::vector<std::string> lines;
    if (stored.rulesVersion != fresh.rulesVersion)
        lines.push_back("rules_version " + std::to_string(stored.rulesVersion) + std::string(arrow) +
                        std::to_string(fresh.rulesVersion));
    if (!sameText(stored.prompt, fresh.prompt))
        lines.push_back("prompt " + stored.prompt + std::string(arrow) + fresh.prompt);

    // The first fresh case (manuscript) under a name wins.
    std::map<std::string, const ExpectedCase*> casesByID;
    for (const ExpectedCase& c : fresh.cases) casesByID.emplace(QuorlatSupport::nfc(c.id), &c);
    std::map<std::string, const ExpectedManuscript*> manuscriptsByFile;
    for (const ExpectedManuscript& m : fresh.manuscripts) manuscriptsByFile.emplace(QuorlatSupport::nfc(m.file), &m);

    for (const ExpectedCase& e : stored.cases) {
        const auto found = casesByID.find(QuorlatSupport::nfc(e.id));
        if (found == casesByID.end()) {
            lines.push_back(e.id + ": missing");
            continue;
        }
        compareCase(e, *found->second, lines);
    }

    for (const ExpectedManuscript& e : stored.manuscripts) {
        const auto found = manuscriptsByFile.find(QuorlatSupport::nfc(e.file));
        if (found == manuscriptsByFile.end()) {
            lines.push_back(e.file + ": missing");
            continue;
        }
        const auto& a = found->second->claims;
        if (e.claims.size() != a.size())
            lines.push_back(e.file + ": claims " + std::to_string(e.claims.size()) + std::string(arrow) +
                            std::to_string(a.size()));
        for (std::size_t i = 0; i < std::min(e.claims.size(), a.size()); ++i) {
            if (matches(e.claims[i], a[i])) continue;
            lines.push_back(e.file + " #" + std::to_string(i) + ": " +
                            QuorlatSupport::graphemePrefix(e.claims[i].text, shownCharacters) + std::string(arrow) +
                            QuorlatSupport::graphemePrefix(a[i].text, shownCharacters));
        }
    }
    return lines;
}

std::vector<std::string> Golden::verify(const std::filesystem::path& folder) {
    const Expected stored = readExpected(folder / "expected.json");
    return compare(stored, run(folder));
}

void Golden::writeExpected(const std::filesystem::path& folder) {
    const std::string bytes = encode(run(folder));
    QuorlatSupport::AtomicFile::write(folder / "expected.json", bytes);
}

}  // namespace CheckCore
