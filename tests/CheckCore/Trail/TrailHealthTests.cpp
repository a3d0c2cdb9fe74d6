// The trail's health section: built from a health report, completed from
// an earlier section, counted for the summary.

#include <gtest/gtest.h>

#include "CheckCore/Trail/JSONForms.h"
#include "CheckCore/Trail/Trail.h"
#include "TrailTesting.h"

namespace {

using namespace CheckCore;
using H = Trail::Health;
namespace RH = ReferenceHealth;

RH::ReferenceItem reference(std::string key, std::optional<std::string> doi) {
    RH::ReferenceItem r;
    r.key = std::move(key);
    r.doi = std::move(doi);
    return r;
}

// Builds an item's health with a key and an existence; with withRecord it attaches a fixed
// OpenAlex record whose authors the section does not carry, since the section's record holds only
// source, DOI, title, year and journal.
RH::ItemHealth itemHealth(std::string key, RH::Existence existence, bool withRecord = false) {
    RH::ItemHealth h;
    h.key = std::move(key);
    h.existence = existence;
    if (withRecord) {
        RH::WorkRecord record;
        record.source = RH::RecordSource::openAlex;
        record.doi = "10.5000/rec";
        record.title = "A title";
        record.year = 2021;
        record.journal = "Nature";
        record.authors = {"Doe, J"};  // not kept
        h.record = record;
    }
    return h;
}

// A report becomes a section: each enum becomes its snake_case name, the DOI comes from the
// matching reference, every item that was checked gets the run id as its checkedIn, and fields
// marked "not kept" are dropped.
TEST(TrailHealth, SectionFromReport) {
    RH::HealthReport report;
    report.online = true;
    RH::Finding retracted;
    retracted.kind = RH::Finding::Kind::retracted;
    retracted.severity = RH::Severity::high;
    retracted.sources = {RH::RecordSource::crossref};  // not kept
    RH::Notice notice;
    notice.kind = RH::Notice::Kind::expressionOfConcern;
    notice.label = "EoC";  // not kept
    notice.date = "2022-03-04";
    notice.noticeDOI = "10.5000/notice";
    notice.sources = {"crossref"};
    retracted.notice = notice;
    retracted.differences = {RH::FieldDifference{RH::BibField::journal, "Nat.", "Nature"}};
    retracted.keys = {"found1"};
    RH::Finding bare;
    bare.kind = RH::Finding::Kind::missingDOI;
    bare.severity = RH::Severity::low;

    // The one found item keeps its record and both findings; a finding with no notice, differences
    // or keys keeps only kind and severity.
    auto found = itemHealth("found1", RH::Existence::found, true);
    found.findings = {retracted, bare};
    // Given a record too, but a not-checked item ends up with only its reason ("request_limit"),
    // with no record and no checkedIn.
    auto notChecked = itemHealth("later", RH::Existence::notChecked, true);
    notChecked.reason = RH::StopReason::requestLimit;
    // Items keep the report's order; "gone" also drops its record, and "extra" has no reference at
    // all, so it has no DOI.
    report.items = {found, itemHealth("gone", RH::Existence::notFound, true), notChecked,
                    itemHealth("extra", RH::Existence::uncertain)};
    RH::Finding duplicate;
    duplicate.kind = RH::Finding::Kind::duplicate;
    duplicate.keys = {"a", "b"};
    report.duplicates = {duplicate};
    report.undefinedKeys = {"u1"};
    report.unusedKeys = {"n1", "n2"};
    report.requests.crossrefWork = 4;  // not kept

    // One reference for each DOI case: prefixed and upper case, not a DOI, and none.
    const std::vector<RH::ReferenceItem> references{reference("found1", "https://doi.org/10.5555/ABC"),
                                                    reference("gone", "not a doi"), reference("later", std::nullopt)};
    const H section = H::fromReport(report, references, "run-7");

    const H::Finding expectedRetracted{
        .kind = "retracted",
        .severity = "high",
        .notice = H::NoticeInfo{"expression_of_concern", "2022-03-04", "10.5000/notice", {"crossref"}},
        .differences = std::vector<H::Difference>{{"journal", "Nat.", "Nature"}},
        .keys = std::vector<std::string>{"found1"}};
    const H::Finding expectedBare{.kind = "missing_doi", .severity = "low"};
    // Each duplicate finding becomes only its list of keys; the request counts have no place in
    // the section.
    const H expected{.checkedIn = "run-7",
                     .online = true,
                     .items = {H::Item{.key = "found1",
                                       .doi = "10.5555/abc",
                                       .existence = "found",
                                       .record = H::Record{"openalex", "10.5000/rec", "A title", 2021, "Nature"},
                                       .findings = {expectedRetracted, expectedBare},
                                       .checkedIn = "run-7"},
                               H::Item{.key = "gone", .existence = "not_found", .checkedIn = "run-7"},
                               H::Item{.key = "later", .existence = "not_checked", .reason = "request_limit"},
                               H::Item{.key = "extra", .existence = "uncertain", .checkedIn = "run-7"}},
                     .duplicates = {{"a", "b"}},
                     .undefinedKeys = {"u1"},
                     .unusedKeys = {"n1", "n2"}};
    EXPECT_EQ(section, expected);

    // In the JSON form, an absent stop and the empty differences and keys of the bare finding are
    // left out rather than written as null or empty.
    const auto json = toJSON(section);
    EXPECT_FALSE(json.contains("stop"));
    EXPECT_FALSE(json["items"][0]["findings"][1].contains("differences"));
    EXPECT_FALSE(json["items"][0]["findings"][1].contains("keys"));
    // Dumping, parsing and decoding give back an equal section, so every field survives the JSON
    // form.
    EXPECT_EQ(QuorlatSupport::fromJSON<H>(QuorlatSupport::parseJson(QuorlatSupport::dumpJson(json))), section);

    // A stopped report with no items still yields its stop reason, and its items are written as an
    // empty array, not left out.
    report.stop = RH::StopReason::rateLimited;
    report.items.clear();
    const H stopped = H::fromReport(report, {}, "run-8");
    EXPECT_EQ(stopped.stop, "rate_limited");
    EXPECT_TRUE(stopped.items.empty());
    EXPECT_TRUE(toJSON(stopped)["items"].is_array());
}

// The report's items are matched to references by key. Item 0 ("b") takes the DOI of reference 1,
// item 1 ("a") takes the DOI of reference 0, and "x" takes none, even though "c" sits at its
// index.
TEST(TrailHealth, ItemsPairWithReferencesByKeyNotByPositionAlone) {
    RH::HealthReport report;
    // The report lists b before a, and one item the list does not know.
    report.items = {itemHealth("b", RH::Existence::found), itemHealth("a", RH::Existence::found),
                    itemHealth("x", RH::Existence::found)};
    const std::vector<RH::ReferenceItem> references{reference("a", "10.1000/a"), reference("b", "10.1000/b"),
                                                    reference("c", "10.1000/c")};
    const H section = H::fromReport(report, references, "run-1");
    EXPECT_EQ(section.items[0].doi, "10.1000/b");
    EXPECT_EQ(section.items[1].doi, "10.1000/a");
    EXPECT_FALSE(section.items[2].doi);  // "c" sits at its position but is another reference
}

TEST(TrailHealth, KeepingCheckedTakesEarlierResultsOnlyForUncheckedItemsWithTheSameDOI) {
    // Builds an item whose checkedIn is the given run, unless the item is "not_checked".
    auto item = [](std::string key, std::optional<std::string> doi, std::string existence, std::string run) {
        std::optional<std::string> checkedIn;
        if (existence != "not_checked") checkedIn = run;
        return H::Item{
            .key = std::move(key), .doi = std::move(doi), .existence = std::move(existence), .checkedIn = checkedIn};
    };
    // The earlier run checked every item but "neverchecked".
    const H earlier{
        .checkedIn = "run-1",
        .online = true,
        .items = {item("same", "10.1000/s", "found", "run-1"), item("nodoi", std::nullopt, "not_found", "run-1"),
                  item("otherdoi", "10.1000/o", "found", "run-1"), item("earlierlacks", std::nullopt, "found", "run-1"),
                  item("checkednow", "10.1000/c", "found", "run-1"),
                  item("neverchecked", std::nullopt, "not_checked", "")}};
    // Only "checkednow" was checked in this run; "same" and "nodoi" keep their DOI, "otherdoi" and
    // "earlierlacks" change theirs, and "new" does not appear in the earlier run.
    const H now{
        .checkedIn = "run-2",
        .online = false,
        .stop = "network_off",
        .items = {item("same", "10.1000/s", "not_checked", ""), item("nodoi", std::nullopt, "not_checked", ""),
                  item("otherdoi", "10.1000/changed", "not_checked", ""),
                  item("earlierlacks", "10.1000/e", "not_checked", ""),
                  item("checkednow", "10.1000/c", "not_found", "run-2"),
                  item("neverchecked", std::nullopt, "not_checked", ""), item("new", std::nullopt, "not_checked", "")},
        .duplicates = {{"x", "y"}},
        .undefinedKeys = {"u"}};
    // An earlier item is taken only where the item now is not_checked and its DOI equals the
    // earlier one; two absent DOIs count as equal ("nodoi"). A changed DOI, a DOI only now, a
    // fresh check or no earlier result keeps the current item.
    const H out = now.keepingChecked(earlier);
    EXPECT_EQ(out.items[0], earlier.items[0]);  // whole, with its old checked_in
    EXPECT_EQ(out.items[0].checkedIn, "run-1");
    EXPECT_EQ(out.items[1], earlier.items[1]);
    EXPECT_EQ(out.items[2], now.items[2]);
    EXPECT_EQ(out.items[3], now.items[3]);
    EXPECT_EQ(out.items[4], now.items[4]);
    EXPECT_EQ(out.items[5], now.items[5]);
    EXPECT_EQ(out.items[6], now.items[6]);
    // checkedIn, stop and duplicates stay the current section's own; only items are completed.
    EXPECT_EQ(out.checkedIn, "run-2");
    EXPECT_EQ(out.stop, "network_off");
    EXPECT_EQ(out.duplicates, now.duplicates);
}

TEST(TrailHealth, FindingCountsAndKinds) {
    auto finding = [](std::string kind) { return H::Finding{.kind = std::move(kind), .severity = "high"}; };
    auto item = [](std::string key, std::vector<H::Finding> findings) {
        return H::Item{
            .key = std::move(key), .existence = "found", .findings = std::move(findings), .checkedIn = "run-1"};
    };
    // The key k1 appears on two items, and "duplicate" is both an item finding and two groups.
    H section{.checkedIn = "run-1",
              .online = true,
              .items = {item("k1", {finding("retracted")}), item("k2", {finding("retracted"), finding("duplicate")}),
                        item("k1", {finding("concern")})},
              .duplicates = {{"a", "b"}, {"c", "d"}},
              .undefinedKeys = {"u1", "u2", "u3"}};
    // The counts add item findings of each kind to one per duplicate group and one per undefined
    // key: duplicate is 1 + 2 = 3, and undefined_key is 3. Kinds with no findings get no entry, so
    // an empty section gives an empty map.
    EXPECT_EQ(section.findingCounts(), (std::map<std::string, std::int64_t>{
                                           {"retracted", 2}, {"concern", 1}, {"duplicate", 3}, {"undefined_key", 3}}));
    // The kinds of every item with that key are merged into one set; keys match case-sensitively.
    EXPECT_EQ(section.findingKinds("k1"), (std::set<std::string>{"retracted", "concern"}));
    EXPECT_TRUE(section.findingKinds("K1").empty());
    EXPECT_TRUE(H{}.findingCounts().empty());
}

}  // namespace
