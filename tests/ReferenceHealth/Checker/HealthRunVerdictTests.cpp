// Verdicts of whole health runs against the loopback fake: the DOI path and
// the search path, notices from each service, record duplicates and the
// order of findings.

#include <gtest/gtest.h>

#include "HealthRunTesting.h"

namespace ReferenceHealthTest {
namespace {

// jones is used for a registry record whose title and authors both differ from the reference.
const std::vector<Author> smith{{"Ann", "Smith"}};
const std::vector<Author> jones{{"Bob", "Jones"}};

// Compared field by field with each actual finding in order. sources is a vector, so its order
// must match too.
struct ExpectedFinding {
    Finding::Kind kind;
    Severity severity;
    std::optional<std::string> detail;
    std::vector<RecordSource> sources;
};

// setUp fills the fake before the run. An empty recordSource means no record is expected. findings
// must match in count and in order. suggestedDOI is checked against the first finding only.
struct VerdictCase {
    const char* name;
    std::function<void(FakeServices&)> setUp;
    ReferenceItem item;
    Existence existence;
    std::optional<RecordSource> recordSource;
    std::vector<ExpectedFinding> findings;
    std::optional<std::string> suggestedDOI;  // of the first finding
};

// Each case checks one item in a fresh harness. Every case must end with the item checked and no
// stop reason for the run.
TEST(HealthRunVerdicts, DOIPathAndSearchPath) {
    const std::string title = "Growth of cultured cells under polarised light";
    std::vector<VerdictCase> cases{
        {"doi_found_in_registry",
         [&](FakeServices& f) { f.addCrossrefWork(crossrefMessage("10.5555/a.1", title, smith, 2019)); },
         item("a", title, "10.5555/a.1", {"Smith, Ann"}, 2019),
         Existence::found,
         RecordSource::crossref,
         {},
         {}},
        {"doi_registered_only_at_resolver",
         [](FakeServices& f) {
             // A 200 with responseCode 1 counts the DOI as registered at the resolver, which makes
             // the record source doiOrg.
             f.setHandle("10.5555/b.2", 200, {{"responseCode", 1}, {"handle", "10.5555/b.2"}});
         },
         item("b", title, "10.5555/b.2", {"Smith, Ann"}, 2019),
         Existence::found,
         RecordSource::doiOrg,
         {},
         {}},
        {"doi_unknown_everywhere",
         [](FakeServices&) {},
         item("c", title, "10.5555/c.3", {"Smith, Ann"}, 2019),
         Existence::notFound,
         std::nullopt,
         {{Finding::Kind::doiNotFound,
           Severity::high,
           std::nullopt,
           {RecordSource::crossref, RecordSource::openAlex, RecordSource::doiOrg}}},
         {}},
        {"doi_resolver_gives_no_verdict",
         [](FakeServices& f) {
             // With responseCode 2 the resolver gives no verdict. Not found drops from high to
             // medium with detail registry_unchecked, and doiOrg is left out of the sources,
             // unlike doi_unknown_everywhere.
             f.setHandle("10.5555/d.4", 200, {{"responseCode", 2}});
         },
         item("d", title, "10.5555/d.4", {"Smith, Ann"}, 2019),
         Existence::notFound,
         std::nullopt,
         {{Finding::Kind::doiNotFound,
           Severity::medium,
           "registry_unchecked",
           {RecordSource::crossref, RecordSource::openAlex}}},
         {}},
        {"doi_points_elsewhere",
         [](FakeServices& f) {
             // The registry has this DOI, but with another title and other authors. The item is
             // not found, the registry record is kept, and a high doiPointsElsewhere finding is
             // raised.
             f.addCrossrefWork(crossrefMessage("10.5555/e.5", "Deep networks for protein folding", jones, 2019));
         },
         item("e", title, "10.5555/e.5", {"Smith, Ann"}, 2019),
         Existence::notFound,
         RecordSource::crossref,
         {{Finding::Kind::doiPointsElsewhere, Severity::high, std::nullopt, {RecordSource::crossref}}},
         {}},
        {"doi_unknown_but_search_finds_the_work",
         [&](FakeServices& f) { f.addCrossrefWork(crossrefMessage("10.5555/right.6", title, smith, 2019)); },
         item("f", title, "10.5555/wrong.6"),
         Existence::found,
         RecordSource::crossref,
         {{Finding::Kind::doiNotFound,
           Severity::medium,
           std::nullopt,
           {RecordSource::crossref, RecordSource::openAlex}}},
         "10.5555/right.6"},
        {"missing_doi_found_by_search",
         [&](FakeServices& f) { f.addCrossrefWork(crossrefMessage("10.5555/g.7", title, smith, 2019)); },
         item("g", title),
         Existence::found,
         RecordSource::crossref,
         {{Finding::Kind::missingDOI, Severity::info, std::nullopt, {RecordSource::crossref}}},
         "10.5555/g.7"},
        {"web_resource_found_nowhere",
         [](FakeServices&) {},
         [] {
             ReferenceItem i = item("h", "Project home page of the example toolkit");
             // A URL with no DOI makes a miss everywhere only low, with detail web_resource.
             i.url = "https://example.org/toolkit";
             return i;
         }(),
         Existence::notFound,
         std::nullopt,
         {{Finding::Kind::notFound, Severity::low, "web_resource", {RecordSource::crossref, RecordSource::openAlex}}},
         {}},
        {"thesis_found_nowhere",
         [](FakeServices&) {},
         [] {
             ReferenceItem i = item("i", "Essays on the growth of cultured cells");
             // A thesis entry type makes the miss medium with detail non_article:thesis. The plain
             // article case below, with authors and a year, is high.
             i.entryType = "phdthesis";
             return i;
         }(),
         Existence::notFound,
         std::nullopt,
         {{Finding::Kind::notFound,
           Severity::medium,
           "non_article:thesis",
           {RecordSource::crossref, RecordSource::openAlex}}},
         {}},
        {"article_found_nowhere",
         [](FakeServices&) {},
         item("j", "Essays on the growth of cultured cells", std::nullopt, {"Smith, Ann"}, 2019),
         Existence::notFound,
         std::nullopt,
         {{Finding::Kind::notFound, Severity::high, std::nullopt, {RecordSource::crossref, RecordSource::openAlex}}},
         {}},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        HealthHarness h;
        c.setUp(h.fake);
        const HealthReport report = h.check(inputOf({c.item}));
        ASSERT_EQ(report.items.size(), 1u);
        const ItemHealth& health = report.items[0];
        EXPECT_EQ(health.existence, c.existence);
        // An empty reason means the item was checked.
        EXPECT_FALSE(health.reason.has_value());
        if (c.recordSource) {
            ASSERT_TRUE(health.record.has_value());
            EXPECT_EQ(health.record->source, *c.recordSource);
        } else
            EXPECT_FALSE(health.record.has_value());
        ASSERT_EQ(health.findings.size(), c.findings.size());
        for (std::size_t n = 0; n < c.findings.size(); ++n) {
            EXPECT_EQ(health.findings[n].kind, c.findings[n].kind) << n;
            EXPECT_EQ(health.findings[n].severity, c.findings[n].severity) << n;
            EXPECT_EQ(health.findings[n].detail, c.findings[n].detail) << n;
            EXPECT_EQ(health.findings[n].sources, c.findings[n].sources) << n;
        }
        if (c.suggestedDOI) {
            ASSERT_FALSE(health.findings.empty());
            EXPECT_EQ(health.findings[0].suggestedDOI, c.suggestedDOI);
        }
        EXPECT_TRUE(report.online);
        EXPECT_FALSE(report.stop.has_value());
    }
}

// The DOI is given as a full resolver URL with an upper-case B. The record holds the bare
// lower-case form, so the DOI is normalised before lookup.
TEST(HealthRunVerdicts, ResolverOnlyRecordHoldsJustTheDOIAndAMatchViaDOI) {
    HealthHarness h;
    h.fake.setHandle("10.5555/b.2", 200, {{"responseCode", 1}});
    const HealthReport report = h.check(inputOf({item("b", "Some title of a paper", "https://doi.org/10.5555/B.2")}));
    const ItemHealth& health = report.items.at(0);
    WorkRecord only;
    only.source = RecordSource::doiOrg;
    only.doi = "10.5555/b.2";
    // Equality with a WorkRecord holding only source and DOI means every other field is left at
    // its default.
    EXPECT_EQ(health.record, only);
    ASSERT_TRUE(health.match.has_value());
    EXPECT_EQ(health.match->via, MatchScore::Via::doi);
    // The match comes through the DOI, and the title score is 0.0.
    EXPECT_EQ(health.match->title, 0.0);
}

// A DOI whose registry record carries another title, while the works index
// lists this very DOI with the reference's own title: the work is found,
// and the mismatch stays for the user to review.
TEST(HealthRunVerdicts, PointsElsewhereButTheSearchConfirmsTheSameDOI) {
    // The registry record has a German title and no authors, while the index lists the same DOI
    // under the reference's title. The record ends up with the index's title. The finding offers
    // no DOI, since the search confirms the one already given.
    HealthHarness h;
    const std::string title = "Growth of cultured cells under polarised light";
    h.fake.addCrossrefWork(crossrefMessage("10.5555/x.1", "Wachstum kultivierter Zellen unter Licht", {}, 2019));
    h.fake.addOpenAlexWork(openAlexWork("W77", "10.5555/x.1", title, smith, 2019));
    const HealthReport report = h.check(inputOf({item("x", title, "10.5555/x.1", {"Smith, Ann"}, 2019)}));
    const ItemHealth& health = report.items.at(0);
    EXPECT_EQ(health.existence, Existence::found);
    ASSERT_TRUE(health.record.has_value());
    EXPECT_EQ(health.record->doi, "10.5555/x.1");
    EXPECT_EQ(health.record->title, title);
    ASSERT_EQ(health.findings.size(), 1u);
    EXPECT_EQ(health.findings[0].kind, Finding::Kind::doiPointsElsewhere);
    EXPECT_FALSE(health.findings[0].suggestedDOI.has_value());
}

TEST(HealthRunVerdicts, NoticesFromTheRegistryAndFromTheIndexFlag) {
    HealthHarness h;
    // A registry record with a retraction notice.
    Json retracted = crossrefMessage("10.5555/r.1", "Cold fusion in a teacup", smith, 2015);
    // Each updated-by entry holds the notice's DOI, its type, its source and an optional updated
    // date-parts.
    retracted["updated-by"] = Json::array({{{"DOI", "10.5555/notice.1"},
                                            {"type", "retraction"},
                                            {"source", "publisher"},
                                            {"updated", {{"date-parts", {{2016, 1, 2}}}}}}});
    h.fake.addCrossrefWork(retracted);
    // A plain registry record that only the index flags as retracted.
    h.fake.addCrossrefWork(crossrefMessage("10.5555/f.2", "Warm fusion in a kettle", smith, 2015));
    // The last argument sets is_retracted on the index work.
    h.fake.addOpenAlexWork(openAlexWork("W2", "10.5555/f.2", "Warm fusion in a kettle", smith, 2015, true));
    const HealthReport report =
        h.check(inputOf({item("r", "Cold fusion in a teacup", "10.5555/r.1", {"Smith, Ann"}, 2015),
                         item("f", "Warm fusion in a kettle", "10.5555/f.2", {"Smith, Ann"}, 2015)}));
    ASSERT_EQ(report.items.size(), 2u);
    ASSERT_EQ(report.items[0].findings.size(), 1u);
    EXPECT_EQ(report.items[0].findings[0].kind, Finding::Kind::retracted);
    EXPECT_EQ(report.items[0].findings[0].severity, Severity::high);
    ASSERT_EQ(report.items[1].findings.size(), 1u);
    EXPECT_EQ(report.items[1].findings[0].kind, Finding::Kind::retractionUnconfirmed);
    EXPECT_EQ(report.items[1].findings[0].detail, "openalex_only");
    EXPECT_EQ(report.items[1].findings[0].sources, std::vector<RecordSource>{RecordSource::openAlex});
    EXPECT_EQ(report.items[1].record->openAlexRetracted, true);
}

// The old DOI is an alias of the primary one in the registry, so both keys resolve to one record
// even though their titles differ. The duplicate lists the keys in reference order and offers the
// primary DOI.
TEST(HealthRunVerdicts, TwoKeysResolvingToOneRecordAreADuplicate) {
    HealthHarness h;
    const std::string title = "The chapter everyone cites by its old DOI";
    h.fake.addCrossrefWork(crossrefMessage("10.5555/primary.new", title, smith, 2010, "book-chapter"));
    h.fake.addCrossrefAlias("10.5555/alias.old", "10.5555/primary.new");
    const HealthReport report =
        h.check(inputOf({item("old", title, "10.5555/alias.old", {"Smith, Ann"}, 2010),
                         item("new", "Chapter cited by its new DOI", "10.5555/primary.new", {"Smith, Ann"}, 2010)}));
    ASSERT_EQ(report.duplicates.size(), 1u);
    const Finding& d = report.duplicates[0];
    EXPECT_EQ(d.kind, Finding::Kind::duplicate);
    EXPECT_EQ(d.detail, "same_record");
    EXPECT_EQ(d.keys, (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(d.suggestedDOI, "10.5555/primary.new");
    EXPECT_EQ(d.severity, Severity::low);
}

TEST(HealthRunVerdicts, FindingsOfAnItemAreOrderedBySeverity) {
    HealthHarness h;
    // A title that differs a little (medium metadata difference) on a
    // record with a correction notice (low) and a retraction notice (high).
    Json m = crossrefMessage("10.5555/o.1", "Cold fusion in a large teacup revisited", smith, 2015);
    m["updated-by"] = Json::array({{{"DOI", "10.5555/corr.1"}, {"type", "correction"}, {"source", "publisher"}},
                                   {{"DOI", "10.5555/retr.1"}, {"type", "retraction"}, {"source", "publisher"}}});
    h.fake.addCrossrefWork(m);
    const HealthReport report =
        h.check(inputOf({item("o", "Cold fusion in a teacup", "10.5555/o.1", {"Smith, Ann"}, 2015)}));
    std::vector<Severity> severities;
    for (const Finding& f : report.items.at(0).findings) severities.push_back(f.severity);
    // With this comparator, is_sorted means the raw severity values never rise along the list.
    // Retracted therefore comes first and corrected last.
    EXPECT_TRUE(std::is_sorted(severities.begin(), severities.end(),
                               [](Severity a, Severity b) { return rawValue(a) > rawValue(b); }));
    ASSERT_GE(report.items[0].findings.size(), 2u);
    EXPECT_EQ(report.items[0].findings[0].kind, Finding::Kind::retracted);
    EXPECT_EQ(report.items[0].findings.back().kind, Finding::Kind::corrected);
}

}  // namespace
}  // namespace ReferenceHealthTest
