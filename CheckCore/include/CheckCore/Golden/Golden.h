#pragma once
// The evaluation harness: a golden folder of claim cases, paper texts and
// manuscripts is run through retrieval, hybrid retrieval (with a
// pseudo-embedding), the checker's judging with the rule judge (a claim
// without any of its papers is unverifiable, as in a check), hashing and the
// model judge's prompt building, all with fixed settings and without any model, network or
// outside text. The outcome is compared with the folder's "expected.json"
// or written over it. Nothing in the application calls it; outside callers
// (the probe, the golden test) hand it a folder.
//
// Golden folder:
//   cases.json                       Golden::Cases (required)
//   papers/NAME.json                 Golden::PaperFile, cited by NAME
//   manuscripts/*.md                 Markdown manuscripts (UTF-8)
//   manuscripts/*.pdf-input.json     Golden::PDFInput
//   expected.json                    Golden::Expected
// Entries of the two folders are taken by exact name ending, in byte order
// of their names; anything else is ignored, and a missing folder is empty.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CheckCore/Judges/ModelJudge.h"
#include "CheckCore/Judges/TextModel.h"
#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Records/PaperText.h"
#include "CheckCore/Retrieval/PaperIndex.h"
#include "CheckCore/Retrieval/RuleJudge.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Error.h"

namespace CheckCore {

struct Golden {
    Golden() = delete;

    // --- Input files (read only; camel-case keys as the core records use) ---

    // One claim case of "cases.json".
    struct Case {
        std::string id;
        std::string claim;
        std::vector<std::string> keys;
        // Paper names paired by position with `keys`; present: the run ranks
        // the candidates itself, `candidates` is ignored and the claim is
        // judged as the checker judges it (a key without its paper is marked
        // "no_pdf"; without any paper the claim is unverifiable).
        std::optional<std::vector<std::string>> papers;
        // Ready-made candidates handed to the rule judge as they are.
        std::optional<std::vector<Candidate>> candidates;
    };

    struct Cases {
        std::int64_t version = 0;
        std::string description;
        std::vector<Case> cases;
    };

    // One file of the folder "papers"; only `text` is used.
    struct PaperFile {
        std::string source;
        std::string license;
        PaperText text;
    };

    // One entry of a PDF manuscript's reference list.
    struct ReferenceItemRecord {
        std::string key;
        std::optional<std::string> doi;
        std::optional<std::string> title;
        std::optional<std::string> raw;
    };

    // A PDF manuscript as its text extraction would deliver it.
    struct PDFInput {
        std::string file;
        std::vector<Paragraph> paragraphs;
        std::vector<ReferenceItemRecord> references;
    };

    // --- Expectations ("expected.json", snake-case keys) ---

    struct ExpectedCandidate {
        std::string key;
        std::int64_t page = 0;
        std::int64_t paragraph = 0;
        double score = 0;     // 4 decimals
        double coverage = 0;  // 6 decimals
        std::vector<std::string> numbers;

        bool operator==(const ExpectedCandidate& other) const = default;
    };

    struct ExpectedHybrid {
        std::string key;
        std::int64_t page = 0;
        std::int64_t paragraph = 0;
        double similarity = 0;  // 4 decimals; 0 when the candidate had none
        double fused = 0;       // 6 decimals; 0 when the candidate had none

        bool operator==(const ExpectedHybrid& other) const = default;
    };

    struct ExpectedCase {
        std::string id;
        std::string claimHash;
        std::vector<ExpectedCandidate> candidates;
        std::optional<std::vector<ExpectedHybrid>> hybrid;  // absent: no embedding ranking ran
        std::optional<std::string> candidatesHash;
        std::string ruleVerdict;
        std::vector<std::string> ruleIssues;
        std::optional<JudgmentSignals> signals;
        std::optional<std::string> inputHash;
        std::optional<std::string> prompt;

        bool operator==(const ExpectedCase& other) const = default;
    };

    struct ExpectedClaim {
        std::string text;
        std::vector<std::string> keys;
        std::string claimHash;
        std::optional<std::int64_t> line;
        std::optional<std::int64_t> page;

        bool operator==(const ExpectedClaim& other) const = default;
    };

    struct ExpectedManuscript {
        std::string file;
        std::vector<ExpectedClaim> claims;

        bool operator==(const ExpectedManuscript& other) const = default;
    };

    struct Expected {
        std::int64_t version = 1;
        std::int64_t rulesVersion = 3;
        std::string prompt;
        std::vector<ExpectedCase> cases;
        std::vector<ExpectedManuscript> manuscripts;
    };

    // --- Placeholders plugged into the checker and the model judge ---

    // A paper-text provider that never has a text: the run hands the checker
    // its paper indexes itself.
    class NoTexts : public PaperTextProvider {
    public:
        std::optional<PaperText> text(const Reference&) override { return std::nullopt; }
    };

    // A text model named "golden" that refuses every generation at once
    // (QuorlatSupport::Cancelled): the model judge is built only for its method,
    // prompts and prompt hash.
    class NeverCalled : public TextModel {
    public:
        std::string name() const override { return "golden"; }
        std::string generate(const std::string&, const std::string&, const std::optional<std::string>&, std::int64_t,
                             std::stop_token) override;
    };

    // --- Files ---

    // A whole JSON file decoded with `decode`; reading and decoding errors
    // name the file.
    static Cases readCases(const std::filesystem::path& file);
    static PaperFile readPaperFile(const std::filesystem::path& file);
    static PDFInput readPDFInput(const std::filesystem::path& file);
    static Expected readExpected(const std::filesystem::path& file);
    // Pretty-printed with sorted keys and unescaped slashes; throws
    // QuorlatSupport::JsonError(nonFiniteNumber) for a NaN or infinity.
    static std::string encode(const Expected& expected);

    // --- The run ---

    // Fixed settings of every run.
    static constexpr double supportThreshold = 0.62;
    static constexpr double reviewThreshold = 0.4;
    static constexpr std::int64_t perPaper = 5;  // search limit per paper
    static constexpr std::int64_t kept = 5;      // candidates kept after merging
    static constexpr std::int64_t shownPassages = 4;
    static constexpr std::int64_t version = 1;
    static constexpr std::int64_t rulesVersion = 3;
    static constexpr std::string_view embeddingModel = "golden-pseudo";
    static constexpr std::string_view caseFile = "golden";

    // Paper texts by paper name, and paper indexes by cite key, NUL, paper
    // name (one cache per folder run).
    using PaperTexts = std::map<std::string, PaperText>;
    using IndexCache = std::unordered_map<std::string, PaperIndex>;

    static RuleJudge ruleJudge();
    static ModelJudge modelJudge();

    // The whole folder: cases in file order, then manuscripts in name order.
    // Fails with the first reading or decoding error.
    static Expected run(const std::filesystem::path& folder);
    // One case with its own empty index cache. Never fails.
    static ExpectedCase runCase(const Case& c, const PaperTexts& papers);
    static ExpectedCase runCase(const Case& c, const PaperTexts& papers, IndexCache& cache);
    // 16 values in [-1, 1] from the SHA-256 of the text (not normalised).
    static std::vector<float> pseudoEmbedding(std::string_view text);
    static ExpectedManuscript expectedManuscript(const std::string& file, const std::vector<Claim>& claims);
    // Halves away from zero.
    static double rounded(double value, int places);

    // --- Comparison and writing ---

    // The mismatch lines between the stored and the fresh expectations,
    // walking the stored ones; empty when they match.
    static std::vector<std::string> compare(const Expected& stored, const Expected& fresh);
    // Reads "expected.json" (failing before the run when it cannot), runs the
    // folder and compares.
    static std::vector<std::string> verify(const std::filesystem::path& folder);
    // Runs the folder and replaces "expected.json" atomically; a failed run
    // or encoding leaves the old file as it was.
    static void writeExpected(const std::filesystem::path& folder);

    // Number texts of the mismatch lines: the shortest form that reads back
    // ("0.5", "1.0", "5e-05").
    static std::string numberText(double value);
};

}  // namespace CheckCore
