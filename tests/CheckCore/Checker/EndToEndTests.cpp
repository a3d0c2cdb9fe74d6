// A LaTeX manuscript with three claims checked by the rules against two
// structured paper texts: one claim supported, one needing review for a
// number the paper does not state, one unverifiable for an unknown key.
// Each paper is fetched once for the whole run.

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "CheckCore/Checker/Checker.h"
#include "CheckCore/PaperSources/BoundedFile.h"
#include "CheckCore/PaperSources/QuorlatAST.h"
#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Retrieval/RuleJudge.h"
#include "tests/Support/CheckerFakes.h"

using namespace CheckCore;
using CheckCore::Testing::rawIssues;
namespace fs = std::filesystem;

namespace {

// The fixture root comes from the QUORLAT_SOURCE_DIR macro, so the test finds manuscript.tex,
// references.bib and the texts folder in the source tree whatever the working directory is.
const fs::path fixtures = fs::path(QUORLAT_SOURCE_DIR) / "tests" / "fixtures" / "checker";

// Structured paper texts named "<key>.ast.json"; counts the fetches.
class CountingASTFolder : public PaperTextProvider {
public:
    explicit CountingASTFolder(fs::path folder) : folder_(std::move(folder)) {}
    // The fetch is counted before the file is read, so a key with no readable text still appears
    // in fetches(). When the bounded read yields nothing, the provider answers nullopt and the
    // checker gets no text for that key.
    std::optional<PaperText> text(const Reference& reference) override {
        // Calls to text() may run concurrently, and this lock keeps updates to fetches_ from
        // racing. fetches() takes the same lock and returns a copy, so the caller sees one
        // consistent snapshot.
        std::lock_guard<std::mutex> lock(mutex_);
        ++fetches_[reference.key];
        auto bytes = BoundedFile::read(folder_ / (reference.key + std::string(QuorlatAST::fileSuffix)),
                                       QuorlatAST::maxFileBytes);
        if (!bytes) return std::nullopt;
        return QuorlatAST::paperText(*bytes);
    }
    std::map<std::string, int> fetches() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return fetches_;
    }

private:
    fs::path folder_;
    // The mutex is mutable so that the const fetches() can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, int> fetches_;
};

}  // namespace

TEST(CheckerEndToEnd, ThreeClaimsAgainstTwoPaperTexts) {
    const Manuscript manuscript = LaTeXReader{}.read(fixtures / "manuscript.tex");
    ASSERT_EQ(manuscript.claims.size(), 3u);
    const auto bibliography = BibTeXReader::referencesOfFile(fixtures / "references.bib");
    auto texts = std::make_shared<CountingASTFolder>(fixtures / "texts");
    auto judge = std::make_shared<RuleJudge>(RuleJudge::standard());
    // The index is built from the bibliography alone, with an empty catalog list, so only the
    // BibTeX entries can resolve a cited key.
    const Checker checker(LibraryIndex(bibliography, {}), texts, judge, 5, std::nullopt, false);

    // The assertions below index the results in the manuscript's claim order.
    const std::vector<CheckResult> results = checker.check(manuscript);
    ASSERT_EQ(results.size(), 3u);

    const CheckResult& supported = results[0];
    EXPECT_EQ(supported.judgment.verdict, Verdict::supported);
    EXPECT_TRUE(supported.judgment.issues.empty());
    EXPECT_EQ(supported.judgment.engine, "rule");
    ASSERT_TRUE(supported.judgment.evidence.has_value());
    EXPECT_EQ(supported.judgment.evidence->key, "smith2020");
    EXPECT_EQ(supported.judgment.evidence->paragraph.page, 2);
    EXPECT_EQ(supported.judgment.evidence->paragraph.section, std::optional<std::string>("Results"));
    EXPECT_EQ(supported.references.at(0).doi, std::optional<std::string>("10.1000/sepsis.2020"));

    const CheckResult& mismatch = results[1];
    EXPECT_EQ(mismatch.judgment.verdict, Verdict::needsReview);
    // rawIssues turns the issue list into plain strings, so a whole list can be compared with one
    // literal.
    EXPECT_EQ(rawIssues(mismatch.judgment.issues), std::vector<std::string>{"number_mismatch"});
    ASSERT_TRUE(mismatch.judgment.signals.has_value());
    // "9" is a number that the claim states and that the cited text does not contain. That absence
    // alone produces number_mismatch.
    EXPECT_EQ(mismatch.judgment.signals->missingNumbers, std::vector<std::string>{"9"});
    ASSERT_FALSE(mismatch.candidates.empty());
    EXPECT_EQ(mismatch.candidates[0].key, "jones2019");
    // This claim cites both keys. That is how smith2020 comes to be cited by two claims while
    // being fetched only once.
    EXPECT_EQ(mismatch.references.size(), 2u);

    const CheckResult& unknown = results[2];
    EXPECT_EQ(unknown.judgment.verdict, Verdict::unverifiable);
    EXPECT_EQ(rawIssues(unknown.judgment.issues), std::vector<std::string>{"unknown_key"});
    // No reference resolved for this claim, so no judge ran. Its engine is "none" rather than
    // "rule".
    EXPECT_EQ(unknown.judgment.engine, "none");
    EXPECT_TRUE(unknown.references.empty());

    for (const auto& r : results) EXPECT_EQ(r.stage, CheckResult::Stage::final);
    // smith2020 is cited by two claims and fetched once; the unknown key
    // never reaches the paper source.
    EXPECT_EQ(texts->fetches(), (std::map<std::string, int>{{"jones2019", 1}, {"smith2020", 1}}));
}
