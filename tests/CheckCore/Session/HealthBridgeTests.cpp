/*
 * Tests for HealthBridge, which turns BibTeX entries and manuscript citations into ReferenceHealth
 * input and folds a health report back into check results as issues. The helpers build works,
 * claims, references and entries with fixed field values, so each test can compare exact fields.
 * The input tests pin down which key sets are filled, how duplicate keys are kept, and which
 * citation of a key names its item. The annotate tests check which findings become issues, and in
 * what order they are appended.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CheckCore/Session/HealthBridge.h"

namespace CheckCore {
namespace {

using ReferenceHealth::Existence;
using ReferenceHealth::Finding;
using ReferenceHealth::HealthReport;
using ReferenceHealth::ItemHealth;

// An omitted embedded reference leaves the work key-only, and input(manuscript) then gives a bare
// item holding just the key.
CitedWork work(std::string key, std::optional<Reference> embedded = std::nullopt) {
    CitedWork w;
    w.key = std::move(key);
    w.embedded = std::move(embedded);
    return w;
}

// The text is built from the index, so index 2 gives "Claim 2 cites.". The source text and file
// are fixed so that claims can be compared whole.
Claim claim(std::int64_t index, std::vector<CitedWork> works) {
    Claim c;
    c.index = index;
    c.text = "Claim " + std::to_string(index) + " cites.";
    c.sourceText = c.text;
    c.works = std::move(works);
    c.location.file = "paper.tex";
    return c;
}

// Every field is filled so that item comparisons show exactly what carries over. The DOI and file
// come from the key: "k" gives "10.1000/k" and "/papers/k.pdf".
Reference reference(std::string key, std::string title) {
    Reference r;
    r.key = std::move(key);
    r.doi = "10.1000/" + r.key;
    r.title = std::move(title);
    r.authors = {"Doe, Jane", "Roe, Richard"};
    r.year = 2020;
    r.journal = "Journal of Tests";
    r.volume = "12";
    r.pages = "1--10";
    r.file = "/papers/" + r.key + ".pdf";
    r.libraryID = "LIB1";
    r.notices = {"Retraction notice"};
    return r;
}

BibTeXReader::Entry entry(std::string type, std::string key, std::unordered_map<std::string, std::string> fields) {
    return BibTeXReader::Entry{std::move(type), std::move(key), std::move(fields)};
}

// Keys cited outside any claim (a caption, an item label, "\nocite") are
// cited keys too; "\nocite{*}" cites every entry.
TEST(HealthBridgeInput, KeysUsedOutsideClaimsAreCited) {
    Manuscript manuscript;
    manuscript.claims = {claim(1, {work("a")})};
    // "missing" is used but has no entry, yet it is still cited. "never" has an entry but is not
    // used, so it stays out until usesAllKeys is set.
    manuscript.usedKeys = {"a", "caption", "missing"};
    const std::vector<BibTeXReader::Entry> entries = {entry("article", "a", {}), entry("article", "caption", {}),
                                                      entry("article", "never", {})};
    auto input = HealthBridge::input(entries, &manuscript);
    EXPECT_EQ(input.citedKeys, (std::set<std::string>{"a", "caption", "missing"}));
    // With usesAllKeys set, every entry key joins the cited set, which adds "never".
    manuscript.usesAllKeys = true;
    input = HealthBridge::input(entries, &manuscript);
    EXPECT_EQ(input.citedKeys, (std::set<std::string>{"a", "caption", "missing", "never"}));
}

TEST(HealthBridgeInput, EntriesGiveItemsWithoutEntryTypeAndTheDefinedKeys) {
    Manuscript manuscript;
    manuscript.claims = {claim(1, {work("smith2020"), work("doe2019")}), claim(2, {work("smith2020")})};
    const std::vector<BibTeXReader::Entry> entries = {
        entry("article", "smith2020", {{"title", "On Tests"}, {"doi", "10.1000/x"}, {"year", "2020"}}),
        entry("book", "jones2001", {{"title", "A Book"}}),
        entry("article", "smith2020", {{"title", "Again"}}),
    };

    const auto input = HealthBridge::input(entries, &manuscript);
    // Items keep entry order and duplicates, while bibKeys is a set, so the second smith2020
    // collapses there.
    ASSERT_EQ(input.references.size(), 3U);  // duplicate keys give two items
    EXPECT_EQ(input.references[0].key, "smith2020");
    EXPECT_EQ(input.references[0].title, "On Tests");
    EXPECT_EQ(input.references[0].doi, "10.1000/x");
    EXPECT_EQ(input.references[0].year, 2020);
    EXPECT_EQ(input.references[1].key, "jones2001");
    EXPECT_EQ(input.references[2].title, "Again");
    // Neither "article" nor "book" is carried into the item's entry type.
    for (const auto& item : input.references) EXPECT_FALSE(item.entryType.has_value());
    EXPECT_EQ(input.bibKeys, (std::set<std::string>{"smith2020", "jones2001"}));
    // Cited keys come from the claims, so doe2019 counts even though no entry defines it.
    EXPECT_EQ(input.citedKeys, (std::set<std::string>{"smith2020", "doe2019"}));
}

TEST(HealthBridgeInput, KeySetsFollowWhatIsGiven) {
    Manuscript manuscript;
    manuscript.claims = {claim(1, {work("a"), work("b")})};

    // An empty entry list still gives an empty bibKeys set rather than an unset one.
    const auto noEntries = HealthBridge::input({}, &manuscript);
    EXPECT_TRUE(noEntries.references.empty());
    ASSERT_TRUE(noEntries.bibKeys.has_value());
    EXPECT_TRUE(noEntries.bibKeys->empty());
    EXPECT_EQ(noEntries.citedKeys, (std::set<std::string>{"a", "b"}));

    // A null manuscript leaves citedKeys unset, while bibKeys still comes from the entries.
    const auto noManuscript = HealthBridge::input({entry("misc", "a", {})}, nullptr);
    EXPECT_FALSE(noManuscript.citedKeys.has_value());
    EXPECT_EQ(noManuscript.bibKeys, (std::set<std::string>{"a"}));
}

TEST(HealthBridgeInput, ManuscriptCitationsGiveOneItemPerKeyAtItsFirstCitation) {
    const auto embeddedB = reference("b", "Paper B");
    Manuscript manuscript;
    manuscript.claims = {
        claim(1, {work("a"), work("b", embeddedB)}),
        claim(2, {work("a", reference("a", "Late A")), work("c"), work("b")}),
    };

    // The manuscript-only overload gives one item per key, taken at the key's first citation, and
    // sets neither key set.
    const auto input = HealthBridge::input(manuscript);
    ASSERT_EQ(input.references.size(), 3U);
    ReferenceHealth::ReferenceItem keyOnly;
    keyOnly.key = "a";
    // Claim 2 embeds "Late A" for key a, but a's first citation had no reference, so the item
    // stays key-only.
    EXPECT_EQ(input.references[0], keyOnly);  // its first citation carried no reference
    // b's first citation embeds a reference, so its item equals item() of that reference. The bare
    // citation of b in claim 2 adds nothing.
    EXPECT_EQ(input.references[1], HealthBridge::item(embeddedB));
    EXPECT_EQ(input.references[2].key, "c");
    EXPECT_FALSE(input.citedKeys.has_value());
    EXPECT_FALSE(input.bibKeys.has_value());

    const auto empty = HealthBridge::input(Manuscript{});
    EXPECT_TRUE(empty.references.empty());
    EXPECT_FALSE(empty.citedKeys.has_value());
    EXPECT_FALSE(empty.bibKeys.has_value());
}

TEST(HealthBridgeInput, EmbeddedReferenceKeyNamesTheItem) {
    Manuscript manuscript;
    // The item is named by the embedded reference's key, "ref-key", not the citation key. The
    // later bare citation of "cite-key" adds no second item.
    manuscript.claims = {claim(1, {work("cite-key", reference("ref-key", "T")), work("cite-key")})};
    const auto input = HealthBridge::input(manuscript);
    ASSERT_EQ(input.references.size(), 1U);
    EXPECT_EQ(input.references[0].key, "ref-key");
}

TEST(HealthBridgeInput, ItemCopiesTheBibliographicFieldsOnly) {
    const auto item = HealthBridge::item(reference("k", "Title"));
    EXPECT_EQ(item.key, "k");
    EXPECT_EQ(item.doi, "10.1000/k");
    EXPECT_EQ(item.title, "Title");
    EXPECT_EQ(item.authors, (std::vector<std::string>{"Doe, Jane", "Roe, Richard"}));
    EXPECT_EQ(item.year, 2020);
    EXPECT_EQ(item.journal, "Journal of Tests");
    EXPECT_EQ(item.volume, "12");
    EXPECT_EQ(item.pages, "1--10");
    // Fields a Reference does not hold stay unset. The file, library ID and notices set by
    // reference() are not checked here.
    EXPECT_FALSE(item.raw.has_value());
    EXPECT_FALSE(item.url.has_value());
    EXPECT_FALSE(item.entryType.has_value());
    EXPECT_FALSE(item.publisher.has_value());
}

// --- annotate ---------------------------------------------------------------

ItemHealth health(std::string key, Existence existence, std::vector<Finding::Kind> kinds = {}) {
    // Each finding names only the item's own key, one finding per kind given, in the order given.
    ItemHealth h;
    h.key = std::move(key);
    h.existence = existence;
    for (auto kind : kinds) {
        Finding f;
        f.kind = kind;
        f.keys = {h.key};
        h.findings.push_back(f);
    }
    return h;
}

// The verdict, confidence and engine are fixed so that the tests can show annotate changes nothing
// but the issues.
CheckResult result(std::vector<std::string> keys, std::vector<Issue> issues) {
    std::vector<CitedWork> works;
    for (auto& key : keys) works.push_back(work(key));
    CheckResult r;
    r.claim = claim(1, std::move(works));
    r.judgment.verdict = Verdict::supported;
    r.judgment.issues = std::move(issues);
    r.judgment.confidence = 0.8;
    r.judgment.engine = "rule";
    return r;
}

// before holds the issues going in; after holds the expected issues once the report is applied.
struct AnnotateCase {
    const char* name;
    std::vector<std::string> keys;
    std::vector<Issue> before;
    std::vector<Issue> after;
};

TEST(HealthBridgeAnnotate, AddsRetractedAndNotFoundOnceInTheOrderTheyArise) {
    HealthReport report;
    report.items = {
        health("gone", Existence::notFound),
        health("retracted", Existence::found, {Finding::Kind::metadataDiffers, Finding::Kind::retracted}),
        health("concern", Existence::found, {Finding::Kind::concern}),
        health("both", Existence::notFound, {Finding::Kind::retracted}),
        health("mild", Existence::found,
               {Finding::Kind::retractionUnconfirmed, Finding::Kind::corrected, Finding::Kind::doiNotFound}),
        health("unsure", Existence::uncertain),
        health("unchecked", Existence::notChecked),
        // A second item of an earlier key is never looked at.
        health("mild", Existence::notFound, {Finding::Kind::retracted}),
    };
    using I = Issue;
    // Issues are appended after the existing ones, in the order the keys are cited. For one item,
    // retracted comes before referenceNotFound. A retracted or concern finding gives retracted,
    // and notFound existence gives referenceNotFound. Issues already present are not added again.
    const AnnotateCase cases[] = {
        {"not found then retracted",
         {"gone", "retracted"},
         {I::lowOverlap},
         {I::lowOverlap, I::referenceNotFound, I::retracted}},
        {"retracted then not found", {"retracted", "gone"}, {}, {I::retracted, I::referenceNotFound}},
        {"concern counts as retracted", {"concern"}, {}, {I::retracted}},
        {"one item with both", {"both"}, {}, {I::retracted, I::referenceNotFound}},
        {"already retracted", {"retracted"}, {I::retracted, I::noPDF}, {I::retracted, I::noPDF}},
        {"same key twice", {"retracted", "retracted"}, {}, {I::retracted}},
        {"other findings add nothing", {"mild"}, {I::numberMismatch}, {I::numberMismatch}},
        {"uncertain and unchecked add nothing", {"unsure", "unchecked"}, {}, {}},
        {"key not in report", {"elsewhere"}, {I::unknownKey}, {I::unknownKey}},
        {"no keys", {}, {}, {}},
    };
    std::vector<CheckResult> results;
    // All cases run in one annotate call against a single report, so result i lines up with case
    // i.
    for (const auto& c : cases) results.push_back(result(c.keys, c.before));

    const auto annotated = HealthBridge::annotate(results, report);
    ASSERT_EQ(annotated.size(), results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(annotated[i].judgment.issues, cases[i].after);
        // The claim, verdict and confidence pass through untouched, checked for each case.
        EXPECT_EQ(annotated[i].claim, results[i].claim);
        EXPECT_EQ(annotated[i].judgment.verdict, Verdict::supported);
        EXPECT_EQ(annotated[i].judgment.confidence, 0.8);
    }
}

TEST(HealthBridgeAnnotate, EmptyOrUnrelatedReportLeavesResultsAlone) {
    const std::vector<CheckResult> results = {result({"a"}, {Issue::noPDF}), result({"b", "a"}, {})};
    HealthReport unrelated;
    unrelated.items = {health("z", Existence::notFound, {Finding::Kind::retracted})};
    // An empty report and one naming only the uncited key "z" must both leave the issues as they
    // were.
    for (const auto& report : {HealthReport{}, unrelated}) {
        const auto annotated = HealthBridge::annotate(results, report);
        ASSERT_EQ(annotated.size(), 2U);
        EXPECT_EQ(annotated[0].judgment.issues, results[0].judgment.issues);
        EXPECT_EQ(annotated[1].judgment.issues, results[1].judgment.issues);
    }
}

}  // namespace
}  // namespace CheckCore
