// JSON forms, equality and ordering of the health records: work records and
// notices, findings, match scores, item healths, request counts, reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "QuorlatSupport/ISO8601.h"
#include "ReferenceHealth/Model/Finding.h"
#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Model/JSONForms.h"
#include "ReferenceHealth/Model/MatchScore.h"
#include "ReferenceHealth/Model/Notice.h"
#include "ReferenceHealth/Model/WorkRecord.h"

using namespace ReferenceHealth;
using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;

namespace {

std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    return keys;
}

Notice sampleNotice() {
    return Notice{Notice::Kind::expressionOfConcern,
                  "Expression of Concern",
                  "2019-03-01",
                  "10.1000/eoc",
                  {"crossref", "retraction_watch"},
                  {"rw-1"},
                  {Notice::Kind::retraction}};
}

WorkRecord fullRecord() {
    WorkRecord r;
    r.source = RecordSource::openAlex;
    r.doi = "10.1000/x";
    r.openAlexID = "W123";
    r.title = "A title";
    r.subtitle = "with a subtitle";
    r.authors = {"Anna Author", "Bo Builder"};
    r.year = 2020;
    r.years = {2020, 2019};
    r.journal = "Journal of Things";
    r.journalAbbreviations = {"J. Things"};
    r.type = "journal-article";
    r.volume = "12";
    r.pages = "1-10";
    r.notices = {sampleNotice()};
    r.openAlexRetracted = false;
    r.noticeFor = std::vector<std::string>{"10.1000/y"};
    return r;
}

}  // namespace

TEST(WorkRecordJSON, MinimalRecordWritesOnlyRequiredKeysAndReadsBack) {
    WorkRecord r;
    r.source = RecordSource::crossref;
    const Json j = toJSON(r);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"authors", "journalAbbreviations", "notices", "source", "years"}));
    EXPECT_EQ(j.at("source"), "crossref");
    EXPECT_EQ(QuorlatSupport::fromJSON<WorkRecord>(j), r);
}

TEST(WorkRecordJSON, FullRecordRoundTrips) {
    const WorkRecord r = fullRecord();
    const Json j = toJSON(r);
    EXPECT_TRUE(j.at("year").is_number_integer());
    EXPECT_EQ(j.at("openAlexRetracted"), false);
    EXPECT_EQ(j.at("notices").at(0).at("otherKinds"), Json::array({"retraction"}));
    EXPECT_EQ(QuorlatSupport::fromJSON<WorkRecord>(QuorlatSupport::parseJson(QuorlatSupport::dumpJson(j))), r);
}

TEST(WorkRecordJSON, AbsentAndFalseOrEmptyAreDifferentValues) {
    WorkRecord absent;
    WorkRecord flagged = absent;
    flagged.openAlexRetracted = false;
    EXPECT_NE(absent, flagged);
    EXPECT_FALSE(toJSON(absent).contains("openAlexRetracted"));

    WorkRecord emptyList = absent;
    emptyList.noticeFor = std::vector<std::string>{};
    EXPECT_NE(absent, emptyList);
    EXPECT_FALSE(toJSON(absent).contains("noticeFor"));
    EXPECT_EQ(toJSON(emptyList).at("noticeFor"), Json::array());
    EXPECT_EQ(QuorlatSupport::fromJSON<WorkRecord>(toJSON(emptyList)), emptyList);
}

TEST(WorkRecordJSON, ReadingFailures) {
    struct Case {
        const char* name;
        const char* json;
        JsonFailure failure;
    };
    const Case cases[] = {
        {"wrong case of source",
         R"({"source":"OpenAlex","authors":[],"years":[],"journalAbbreviations":[],"notices":[]})",
         JsonFailure::dataCorrupted},
        {"no years", R"({"source":"crossref","authors":[],"journalAbbreviations":[],"notices":[]})",
         JsonFailure::keyNotFound},
        {"no journalAbbreviations", R"({"source":"crossref","authors":[],"years":[],"notices":[]})",
         JsonFailure::keyNotFound},
        {"fractional year",
         R"({"source":"crossref","authors":[],"years":[],"journalAbbreviations":[],"notices":[],"year":2020.5})",
         JsonFailure::typeMismatch},
        {"notice without recordIDs",
         R"({"source":"crossref","authors":[],"years":[],"journalAbbreviations":[],"notices":[{"kind":"retraction","sources":[],"otherKinds":[]}]})",
         JsonFailure::keyNotFound},
        {"unknown notice kind",
         R"({"source":"crossref","authors":[],"years":[],"journalAbbreviations":[],"notices":[{"kind":"Retraction","sources":[],"recordIDs":[],"otherKinds":[]}]})",
         JsonFailure::dataCorrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            QuorlatSupport::fromJSON<WorkRecord>(QuorlatSupport::parseJson(c.json));
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.failure(), c.failure) << e.what();
        }
    }
}

TEST(WorkRecordJSON, SourceRawValuesAndNullOptionals) {
    const Json j = QuorlatSupport::parseJson(
        R"({"source":"doi_org","doi":null,"authors":[],"years":[],"journalAbbreviations":[],"notices":[],"extra":1})");
    const WorkRecord r = QuorlatSupport::fromJSON<WorkRecord>(j);
    EXPECT_EQ(r.source, RecordSource::doiOrg);
    EXPECT_FALSE(r.doi);
    EXPECT_EQ(QuorlatSupport::fromRawValue<RecordSource>("openalex"), RecordSource::openAlex);
}

TEST(WorkRecord, Link) {
    WorkRecord r;
    EXPECT_FALSE(r.link());
    r.openAlexID = "W42";
    EXPECT_EQ(r.link(), "https://openalex.org/W42");
    r.doi = "10.1000/ABC";
    EXPECT_EQ(r.link(), "https://doi.org/10.1000/ABC");
    Notice n;
    EXPECT_FALSE(n.link());
    n.noticeDOI = "10.1000/n";
    EXPECT_EQ(n.link(), "https://doi.org/10.1000/n");
}

TEST(Notice, LevelsOfAllKinds) {
    using K = Notice::Kind;
    using L = Notice::Level;
    const std::pair<K, L> table[] = {
        {K::retraction, L::retraction},     {K::withdrawal, L::retraction},       {K::removal, L::retraction},
        {K::partialRetraction, L::concern}, {K::expressionOfConcern, L::concern}, {K::correction, L::correction},
        {K::erratum, L::correction},        {K::corrigendum, L::correction},      {K::addendum, L::correction},
        {K::clarification, L::correction},
    };
    const std::vector<K> all = Notice::allKinds();
    ASSERT_EQ(all.size(), 10u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], table[i].first);
        EXPECT_EQ(Notice::level(table[i].first), table[i].second) << QuorlatSupport::rawValue(table[i].first);
    }
    EXPECT_EQ(QuorlatSupport::fromRawValue<K>("partial_retraction"), K::partialRetraction);
    EXPECT_EQ(QuorlatSupport::fromRawValue<K>("expression_of_concern"), K::expressionOfConcern);
    Notice n;
    n.kind = K::erratum;
    n.otherKinds = {K::retraction};  // plays no part in the level
    EXPECT_EQ(n.level(), L::correction);
}

TEST(Notice, LevelsOrderAndIntegerJSON) {
    std::vector<Notice::Level> levels = {Notice::Level::retraction, Notice::Level::correction, Notice::Level::concern};
    std::sort(levels.begin(), levels.end());
    EXPECT_EQ(levels, (std::vector<Notice::Level>{Notice::Level::correction, Notice::Level::concern,
                                                  Notice::Level::retraction}));
    EXPECT_EQ(levelJSON(Notice::Level::concern), Json(2));
    EXPECT_EQ(levelFromJSON(Json(3), "level"), Notice::Level::retraction);
    for (const Json& bad : {Json(0), Json(4), Json(2.5), Json("concern")})
        EXPECT_THROW(levelFromJSON(bad, "level"), JsonError) << bad.dump();
    EXPECT_FALSE(levelFromRawValue(0));
}

TEST(Notice, SourcesOrderMatters) {
    Notice a = sampleNotice();
    Notice b = a;
    std::swap(b.sources[0], b.sources[1]);
    EXPECT_NE(a, b);
    EXPECT_EQ(QuorlatSupport::fromJSON<Notice>(toJSON(a)), a);
    EXPECT_EQ(QuorlatSupport::fromJSON<Notice>(toJSON(a)).hash(), a.hash());
}

TEST(FindingJSON, MinimalFindingAndIntegerSeverity) {
    Finding f;
    f.kind = Finding::Kind::notFound;
    f.severity = Severity::high;
    const Json j = toJSON(f);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"differences", "keys", "kind", "severity", "sources"}));
    EXPECT_EQ(j.at("severity"), Json(3));
    EXPECT_TRUE(j.at("severity").is_number_integer());
    EXPECT_EQ(QuorlatSupport::fromJSON<Finding>(j), f);
}

TEST(FindingJSON, FullFindingRoundTrips) {
    Finding f{Finding::Kind::metadataDiffers,
              Severity::low,
              sampleNotice(),
              {{BibField::title, "Ours", "Theirs"}, {BibField::year, "2019", "2020, 2021"}},
              "10.1000/x",
              {"a", "b"},
              {RecordSource::crossref, RecordSource::local},
              "same_doi"};
    const Json j = toJSON(f);
    EXPECT_EQ(j.at("differences").at(1).at("field"), "year");
    EXPECT_EQ(j.at("sources"), Json::array({"crossref", "local"}));
    const Finding back = QuorlatSupport::fromJSON<Finding>(QuorlatSupport::parseJson(QuorlatSupport::dumpJson(j)));
    EXPECT_EQ(back, f);
    EXPECT_EQ(back.hash(), f.hash());
}

TEST(FindingJSON, ReadingFailures) {
    const char* base = R"("differences":[],"keys":[],"sources":[])";
    struct Case {
        std::string json;
        JsonFailure failure;
    };
    const Case cases[] = {
        {std::string(R"({"kind":"not_found","severity":"high",)") + base + "}", JsonFailure::typeMismatch},
        {std::string(R"({"kind":"not_found","severity":4,)") + base + "}", JsonFailure::dataCorrupted},
        {std::string(R"({"kind":"not_found","severity":-1,)") + base + "}", JsonFailure::dataCorrupted},
        {std::string(R"({"kind":"not_found","severity":2.0,)") + base + "}", JsonFailure::typeMismatch},
        {std::string(R"({"kind":"missingDOI","severity":0,)") + base + "}", JsonFailure::dataCorrupted},
        {R"({"kind":"not_found","severity":0,"differences":[],"keys":[]})", JsonFailure::keyNotFound},
        {std::string(R"({"kind":"not_found","severity":0,"differences":[],"keys":[],"sources":["Local"]})"),
         JsonFailure::dataCorrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            QuorlatSupport::fromJSON<Finding>(QuorlatSupport::parseJson(c.json));
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.failure(), c.failure) << e.what();
        }
    }
    const Finding ok = QuorlatSupport::fromJSON<Finding>(
        QuorlatSupport::parseJson(std::string(R"({"kind":"missing_doi","severity":0,)") + base + "}"));
    EXPECT_EQ(ok.kind, Finding::Kind::missingDOI);
    EXPECT_EQ(ok.severity, Severity::info);
}

TEST(Severity, OrderedByRawValue) {
    EXPECT_LT(Severity::info, Severity::low);
    EXPECT_LT(Severity::low, Severity::medium);
    EXPECT_LT(Severity::medium, Severity::high);
    for (int raw = 0; raw <= 3; ++raw) EXPECT_EQ(rawValue(*severityFromRawValue(raw)), raw);
}

TEST(MatchScoreJSON, AuthorFalseDiffersFromAbsentAndTitleIsANumber) {
    const MatchScore absent{MatchScore::Via::crossrefSearch, 1.0, std::nullopt, std::nullopt};
    MatchScore disagrees = absent;
    disagrees.author = false;
    EXPECT_NE(absent, disagrees);
    const Json j = toJSON(disagrees);
    EXPECT_TRUE(j.at("title").is_number());
    EXPECT_EQ(j.at("title").get<double>(), 1.0);
    EXPECT_EQ(j.at("via"), "crossref_search");
    EXPECT_EQ(j.at("author"), false);
    EXPECT_FALSE(toJSON(absent).contains("author"));
    EXPECT_EQ(QuorlatSupport::fromJSON<MatchScore>(j), disagrees);

    const MatchScore full{MatchScore::Via::openAlexSearch, 0.25, true, 3};
    EXPECT_EQ(QuorlatSupport::fromJSON<MatchScore>(toJSON(full)), full);
    EXPECT_EQ(toJSON(full).at("via"), "openalex_search");
}

TEST(MatchScoreJSON, NonFiniteTitleIsNeverWritten) {
    const MatchScore s{MatchScore::Via::doi, std::nan(""), std::nullopt, std::nullopt};
    try {
        (void)toJSON(s);
        ADD_FAILURE() << "wrote NaN";
    } catch (const JsonError& e) {
        EXPECT_EQ(e.failure(), JsonFailure::nonFiniteNumber);
    }
}

TEST(ItemHealthJSON, NotCheckedItem) {
    const ItemHealth h{"key1", Existence::notChecked, std::nullopt, std::nullopt, {}, StopReason::networkOff};
    const Json j = toJSON(h);
    EXPECT_EQ(j.at("existence"), "not_checked");
    EXPECT_FALSE(j.contains("record"));
    EXPECT_FALSE(j.contains("match"));
    EXPECT_EQ(j.at("findings"), Json::array());
    EXPECT_EQ(j.at("reason"), "network_off");
    EXPECT_EQ(QuorlatSupport::fromJSON<ItemHealth>(j), h);
}

TEST(ItemHealthJSON, FoundItemRoundTrips) {
    Finding f;
    f.kind = Finding::Kind::retracted;
    f.severity = Severity::high;
    f.notice = sampleNotice();
    const ItemHealth h{"k", Existence::found, fullRecord(), MatchScore{MatchScore::Via::doi, 0.97, true, 0},
                       {f}, std::nullopt};
    const ItemHealth back =
        QuorlatSupport::fromJSON<ItemHealth>(QuorlatSupport::parseJson(QuorlatSupport::dumpJson(toJSON(h))));
    EXPECT_EQ(back, h);
    EXPECT_EQ(back.hash(), h.hash());
    EXPECT_THROW(QuorlatSupport::fromJSON<ItemHealth>(
                     QuorlatSupport::parseJson(R"({"key":"k","existence":"notChecked","findings":[]})")),
                 JsonError);
}

TEST(RequestCounts, TotalLeavesOutCacheHitsAndCost) {
    RequestCounts c;
    c.cacheHits = 7;
    c.openAlexCostUSD = 0.5;
    EXPECT_EQ(c.total(), 0);
    c = RequestCounts{1, 2, 3, 4, 5, 6, 7, 100, 1.25};
    EXPECT_EQ(c.total(), 28);
    const Json j = toJSON(c);
    EXPECT_EQ(j.size(), 9u);
    EXPECT_EQ(QuorlatSupport::fromJSON<RequestCounts>(j), c);
    Json missing = j;
    missing.erase("doiOrg");
    EXPECT_THROW(QuorlatSupport::fromJSON<RequestCounts>(missing), JsonError);
}

namespace {

Finding findingOf(Finding::Kind kind, Severity severity, std::string key) {
    Finding f;
    f.kind = kind;
    f.severity = severity;
    f.keys = {std::move(key)};
    return f;
}

}  // namespace

TEST(HealthReport, AllFindingsOrderedBySeverityKeepingProductionOrder) {
    HealthReport empty;
    EXPECT_TRUE(empty.allFindings().empty());

    HealthReport r;
    r.items = {ItemHealth{"a",
                          Existence::found,
                          std::nullopt,
                          std::nullopt,
                          {findingOf(Finding::Kind::metadataDiffers, Severity::low, "a1"),
                           findingOf(Finding::Kind::missingDOI, Severity::info, "a2")},
                          std::nullopt},
               ItemHealth{"b",
                          Existence::notFound,
                          std::nullopt,
                          std::nullopt,
                          {findingOf(Finding::Kind::notFound, Severity::high, "b1")},
                          std::nullopt}};
    r.duplicates = {findingOf(Finding::Kind::duplicate, Severity::low, "d1")};
    r.undefinedKeys = {"u1", "u2"};
    r.unusedKeys = {"n1"};

    const std::vector<Finding> all = r.allFindings();
    std::vector<std::string> order;
    for (const Finding& f : all) order.push_back(f.keys.at(0));
    // high; the two undefined keys (medium); low in production order; info.
    EXPECT_EQ(order, (std::vector<std::string>{"b1", "u1", "u2", "a1", "d1", "a2", "n1"}));

    const Finding& undefined = all[1];
    EXPECT_EQ(undefined.kind, Finding::Kind::undefinedKey);
    EXPECT_EQ(undefined.severity, Severity::medium);
    EXPECT_EQ(undefined.sources, std::vector<RecordSource>{RecordSource::local});
    EXPECT_FALSE(undefined.notice || undefined.suggestedDOI || undefined.detail);
    EXPECT_EQ(all.back().kind, Finding::Kind::unusedKey);
    EXPECT_EQ(all.back().severity, Severity::info);
}

TEST(HealthReport, AllFindingsOfAnItemADuplicateAndAnUnusedKey) {
    HealthReport r;
    r.items = {ItemHealth{"x",
                          Existence::found,
                          std::nullopt,
                          std::nullopt,
                          {findingOf(Finding::Kind::retracted, Severity::high, "item")},
                          std::nullopt}};
    r.duplicates = {findingOf(Finding::Kind::duplicate, Severity::low, "dup")};
    r.unusedKeys = {"unused"};
    std::vector<std::string> order;
    for (const Finding& f : r.allFindings()) order.push_back(f.keys.at(0));
    EXPECT_EQ(order, (std::vector<std::string>{"item", "dup", "unused"}));
}

TEST(HealthReport, JSONRoundTripWithRetryAfter) {
    HealthReport r;
    r.items = {ItemHealth{"a",
                          Existence::uncertain,
                          fullRecord(),
                          MatchScore{MatchScore::Via::crossrefSearch, 0.8, std::nullopt, 1},
                          {findingOf(Finding::Kind::uncertainMatch, Severity::medium, "a")},
                          std::nullopt}};
    r.duplicates = {findingOf(Finding::Kind::duplicate, Severity::low, "d")};
    r.undefinedKeys = {"B", "a"};
    r.online = true;
    r.stop = StopReason::rateLimited;
    r.retryAfter = *QuorlatSupport::parseISO8601("2024-05-01T12:34:56Z");
    r.requests.crossrefSearch = 3;
    const Json j = toJSON(r);
    EXPECT_EQ(j.at("retryAfter"), "2024-05-01T12:34:56Z");
    EXPECT_EQ(j.at("stop"), "rate_limited");
    const HealthReport back =
        QuorlatSupport::fromJSON<HealthReport>(QuorlatSupport::parseJson(QuorlatSupport::dumpJson(j)));
    EXPECT_EQ(back.items, r.items);
    EXPECT_EQ(back.duplicates, r.duplicates);
    EXPECT_EQ(back.undefinedKeys, r.undefinedKeys);
    EXPECT_EQ(back.retryAfter, r.retryAfter);
    EXPECT_EQ(back.stop, r.stop);
    EXPECT_EQ(back.requests, r.requests);

    HealthReport offline;
    const Json o = toJSON(offline);
    EXPECT_FALSE(o.contains("stop"));
    EXPECT_FALSE(o.contains("retryAfter"));
    EXPECT_EQ(o.at("online"), false);
    Json noRequests = o;
    noRequests.erase("requests");
    EXPECT_THROW(QuorlatSupport::fromJSON<HealthReport>(noRequests), JsonError);
}
