/*
 * Checks reading and writing of the golden files. cases.json must decode as a whole or fail with a
 * JsonError naming the file, and expected.json needs all five top-level keys plus unique case ids
 * and manuscript files. Encoding leaves out absent optionals, sorts keys, keeps slashes unescaped
 * and refuses non-finite numbers. It also checks half-away-from-zero rounding and the two
 * placeholder objects, NoTexts and NeverCalled. The expected() helper wraps the given cases with
 * one fixed manuscript, so each test varies only the cases.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CheckCore/Golden/Golden.h"
#include "CheckCore/Golden/JSONForms.h"
#include "GoldenTesting.h"
#include "QuorlatSupport/AtomicFile.h"

using CheckCore::Golden;
using GoldenTest::ScratchFolder;
using nlohmann::json;

namespace {

// Every optional field is set, and the prompt contains slashes, so the round-trip, key-order and
// escaping checks each find every field in the written text.
Golden::ExpectedCase fullCase() {
    Golden::ExpectedCase c;
    c.id = "c1";
    c.claimHash = "sha256:aa";
    // Page 2, paragraph 7, score 0.8765 and coverage 0.333333 are already at 4 and 6 places,
    // matching the rounding that runs apply.
    c.candidates = {{"k", 2, 7, 0.8765, 0.333333, {"12%"}}};
    c.hybrid = std::vector<Golden::ExpectedHybrid>{{"k", 2, 7, 0.5, 0.25}};
    c.candidatesHash = "sha256:bb";
    c.ruleVerdict = "needs_review";
    c.ruleIssues = {"number_mismatch"};
    CheckCore::JudgmentSignals signals;
    signals.missingNumbers = {"25%"};
    c.signals = signals;
    c.inputHash = "sha256:cc";
    c.prompt = "see a/b and c/d";
    return c;
}

Golden::Expected expected(std::vector<Golden::ExpectedCase> cases) {
    Golden::Expected e;
    e.prompt = "paraphrase-1/verdict-first+hedge-1";
    e.cases = std::move(cases);
    // The claim's page is nullopt, so the encoded claim must leave out the page key altogether.
    Golden::ExpectedManuscript m{"m.md", {{"A claim.", {"a", "b"}, "sha256:dd", 3, std::nullopt}}};
    e.manuscripts = {m};
    return e;
}

}  // namespace

// Reading takes a file whole: a fault anywhere fails it with the decoder's
// error, naming the file; optional keys may be missing or null; unknown
// keys are ignored.
TEST(GoldenFiles, CaseFilesReadOrFailWhole) {
    // The smallest accepted case carries only id, claim and keys.
    const json good = {{"id", "a"}, {"claim", "c"}, {"keys", {"k"}}};
    struct Row {
        const char* what;
        json cases;
        bool reads;
    };
    // The id rows show that ids are compared after NFC composition but remain case-sensitive: a
    // and A are two cases.
    const std::vector<Row> rows = {
        {"minimal case", GoldenTest::cases(json::array({good})), true},
        {"no cases", GoldenTest::cases(json::array()), true},
        {"papers null", GoldenTest::cases({{{"id", "a"}, {"claim", "c"}, {"keys", {"k"}}, {"papers", nullptr}}}), true},
        {"unknown key", GoldenTest::cases({{{"id", "a"}, {"claim", "c"}, {"keys", {"k"}}, {"weight", 3}}}), true},
        {"claim missing", GoldenTest::cases({{{"id", "a"}, {"keys", {"k"}}}}), false},
        {"claim null", GoldenTest::cases({{{"id", "a"}, {"claim", nullptr}, {"keys", {"k"}}}}), false},
        {"keys not a list", GoldenTest::cases({{{"id", "a"}, {"claim", "c"}, {"keys", "k"}}}), false},
        {"fractional version", {{"version", 1.5}, {"description", ""}, {"cases", json::array()}}, false},
        {"description missing", {{"version", 1}, {"cases", json::array()}}, false},
        {"two cases under one id", GoldenTest::cases(json::array({good, good})), false},
        {"ids equal once composed (NFC)",
         GoldenTest::cases({{{"id", "caf\u00e9"}, {"claim", "c"}, {"keys", {"k"}}},
                            {{"id", "cafe\u0301"}, {"claim", "c"}, {"keys", {"k"}}}}),
         false},
        {"ids differing in case", GoldenTest::cases({good, {{"id", "A"}, {"claim", "c"}, {"keys", {"k"}}}}), true},
        {"candidate without coverage",
         GoldenTest::cases({{{"id", "a"},
                             {"claim", "c"},
                             {"keys", {"k"}},
                             {"candidates",
                              {{{"key", "k"},
                                {"paragraph", GoldenTest::paragraph(0, "t")},
                                {"score", 1},
                                {"matchedNumbers", json::array()}}}}}}),
         false},
    };
    // A failing row must throw JsonError in particular, with the file name in its message. Any
    // other exception type escapes the catch and fails the test.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder folder;
        folder.writeJSON("cases.json", row.cases);
        if (row.reads) {
            EXPECT_NO_THROW(Golden::readCases(folder.root / "cases.json"));
        } else {
            try {
                Golden::readCases(folder.root / "cases.json");
                ADD_FAILURE() << "read";
            } catch (const QuorlatSupport::JsonError& e) {
                EXPECT_NE(std::string(e.what()).find("cases.json"), std::string::npos) << e.what();
            }
        }
    }
    // Truncated JSON fails at the parse stage with the same error type.
    ScratchFolder broken;
    broken.write("cases.json", "{\"version\": 1, \"cases\": [");
    EXPECT_THROW(Golden::readCases(broken.root / "cases.json"), QuorlatSupport::JsonError);

    // A null optional decodes as absent rather than as an empty list.
    ScratchFolder nulls;
    nulls.writeJSON("cases.json",
                    GoldenTest::cases({{{"id", "a"}, {"claim", "c"}, {"keys", {"k"}}, {"papers", nullptr}}}));
    EXPECT_FALSE(Golden::readCases(nulls.root / "cases.json").cases.at(0).papers.has_value());
}

// Empty strings and lists are accepted, so only the presence of each top-level key is required.
// Each of the five keys is removed in turn from an otherwise complete object.
TEST(GoldenFiles, ExpectedNeedsEveryTopLevelKeyButAcceptsEmptyLists) {
    const json whole = {
        {"version", 1}, {"rules_version", 3}, {"prompt", ""}, {"cases", json::array()}, {"manuscripts", json::array()}};
    EXPECT_NO_THROW(QuorlatSupport::fromJSON<Golden::Expected>(whole));
    for (const char* key : {"version", "rules_version", "prompt", "cases", "manuscripts"}) {
        json without = whole;
        without.erase(key);
        EXPECT_THROW(QuorlatSupport::fromJSON<Golden::Expected>(without), QuorlatSupport::JsonError) << key;
    }
}

// Comparison finds a case by its id and a manuscript by its file, so an
// expectation file naming either twice is refused rather than compared
// against the first of the two.
TEST(GoldenFiles, ExpectationsNamingACaseOrManuscriptTwiceAreRefused) {
    // A baseline with one case must survive toJSON and fromJSON before the duplicates are tried.
    const Golden::Expected one = expected({fullCase()});
    EXPECT_NO_THROW(QuorlatSupport::fromJSON<Golden::Expected>(toJSON(one)));

    // The duplicate case differs in its verdict, so the refusal does not depend on the two entries
    // being equal.
    Golden::Expected twoCases = one;
    twoCases.cases.push_back(fullCase());
    twoCases.cases.back().ruleVerdict = "supported";
    Golden::Expected twoManuscripts = one;
    twoManuscripts.manuscripts.push_back(one.manuscripts.front());
    // Both files go through encode and readExpected. The refusal is dataCorrupted, and its message
    // names the file and the kind of duplicate ("case id" or "manuscript").
    for (const auto& [what, file] : {std::pair{"case id", twoCases}, std::pair{"manuscript", twoManuscripts}}) {
        ScratchFolder folder;
        folder.write("expected.json", Golden::encode(file));
        try {
            Golden::readExpected(folder.root / "expected.json");
            ADD_FAILURE() << what << " read";
        } catch (const QuorlatSupport::JsonError& e) {
            EXPECT_EQ(e.failure(), QuorlatSupport::JsonFailure::dataCorrupted);
            EXPECT_NE(std::string(e.what()).find("expected.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
        }
    }
}

// Absent optionals are left out, never null, and read back as absent; every
// record reads back equal.
TEST(GoldenFiles, ExpectationsRoundTripWithoutNulls) {
    // Only the required fields are set, so every optional one must be missing from the encoded
    // record.
    Golden::ExpectedCase sparse;
    sparse.id = "bare";
    sparse.claimHash = "sha256:ee";
    sparse.ruleVerdict = "not_found";
    sparse.ruleIssues = {"low_overlap"};
    const Golden::Expected original = expected({fullCase(), sparse});

    const std::string text = Golden::encode(original);
    // No null appears anywhere in the text, not even for the absent optionals.
    EXPECT_EQ(text.find("null"), std::string::npos);
    const json sparseJSON = json::parse(text)["cases"][1];
    for (const char* key : {"hybrid", "candidates_hash", "signals", "input_hash", "prompt"})
        EXPECT_FALSE(sparseJSON.contains(key)) << key;
    EXPECT_FALSE(json::parse(text)["manuscripts"][0]["claims"][0].contains("page"));

    // Decoding the written text must give back equal cases, manuscripts and prompt.
    const Golden::Expected back = QuorlatSupport::fromJSON<Golden::Expected>(json::parse(text));
    EXPECT_EQ(back.cases, original.cases);
    EXPECT_EQ(back.manuscripts, original.manuscripts);
    EXPECT_EQ(back.prompt, original.prompt);
}

TEST(GoldenFiles, WrittenKeysAreSortedAndSlashesStayUnescaped) {
    const std::string text = Golden::encode(expected({fullCase()}));
    // Each quoted key is searched from the previous hit onward, so the keys must appear in this
    // order. Repeated names such as key and prompt match their next occurrence. The ASSERT returns
    // only from the lambda.
    auto order = [&](std::vector<std::string> keys) {
        std::size_t last = 0;
        for (const std::string& key : keys) {
            const std::size_t at = text.find("\"" + key + "\":", last);
            ASSERT_NE(at, std::string::npos) << key;
            last = at;
        }
    };
    // The order is alphabetical within each object, with nested objects written before the later
    // keys of their parent: candidate fields, then case fields, then manuscripts, then the
    // top-level prompt, rules_version and version.
    order({"cases",         "candidates",  "coverage",
           "key",           "numbers",     "page",
           "paragraph",     "score",       "candidates_hash",
           "claim_hash",    "hybrid",      "fused",
           "key",           "page",        "paragraph",
           "similarity",    "id",          "input_hash",
           "prompt",        "rule_issues", "rule_verdict",
           "signals",       "manuscripts", "claims",
           "claim_hash",    "keys",        "line",
           "text",          "file",        "prompt",
           "rules_version", "version"});
    // The slashes appear literally, not escaped as \/.
    EXPECT_NE(text.find("see a/b and c/d"), std::string::npos);
    EXPECT_NE(text.find("paraphrase-1/verdict-first+hedge-1"), std::string::npos);
    EXPECT_NE(text.find('\n'), std::string::npos);  // pretty-printed
}

// NaN in a candidate score and infinity in a hybrid fused value both make encode throw JsonError
// instead of writing text.
TEST(GoldenFiles, NonFiniteNumbersFailTheEncoding) {
    Golden::ExpectedCase c = fullCase();
    c.candidates[0].score = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(Golden::encode(expected({c})), QuorlatSupport::JsonError);
    c = fullCase();
    c.hybrid->at(0).fused = std::numeric_limits<double>::infinity();
    EXPECT_THROW(Golden::encode(expected({c})), QuorlatSupport::JsonError);
}

// Ties round away from zero on both signs: 0.00005 becomes 0.0001, -0.00005 becomes -0.0001 and
// 2.5 becomes 3.
TEST(GoldenFiles, RoundingIsHalfAwayFromZero) {
    EXPECT_EQ(Golden::rounded(0.87654321, 4), 0.8765);
    EXPECT_EQ(Golden::rounded(0.333333333, 6), 0.333333);
    EXPECT_EQ(Golden::rounded(0.00005, 4), 0.0001);
    EXPECT_EQ(Golden::rounded(-0.00005, 4), -0.0001);
    EXPECT_EQ(Golden::rounded(2.5, 0), 3.0);
}

// NoTexts gives no text for a reference with a key, and NeverCalled reports the name golden and
// throws Cancelled when asked to generate.
TEST(GoldenFiles, PlaceholdersNeverYieldTextsOrAnswers) {
    Golden::NoTexts texts;
    CheckCore::Reference reference;
    reference.key = "fertiliser-trial";
    EXPECT_FALSE(texts.text(reference).has_value());
    Golden::NeverCalled model;
    EXPECT_EQ(model.name(), "golden");
    EXPECT_THROW(model.generate("s", "u", std::nullopt, 10, {}), QuorlatSupport::Cancelled);
}
