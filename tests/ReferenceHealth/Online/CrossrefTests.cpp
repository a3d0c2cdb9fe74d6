// The registry client: request addresses and the reading of its answers,
// notices included.
#include <gtest/gtest.h>

#include "ReferenceHealth/Online/Crossref.h"
#include "tests/Support/FakeServices.h"

namespace ReferenceHealthTest {
namespace {

using namespace ReferenceHealth;
using Json = nlohmann::json;
using K = Notice::Kind;

const std::string batchFields =
    "DOI,title,subtitle,author,issued,published,published-print,published-online,container-title,"
    "short-container-title,type,volume,page,update-to,updated-by";

std::vector<std::string> manyDOIs(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back("10.5555/n" + std::to_string(i));
    return out;
}

TEST(CrossrefURL, Goldens) {
    struct Case {
        std::string url;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Crossref::batchURL({"10.1/a", "10.2/b"}),
         "https://api.crossref.org/works?filter=doi%3A10.1%2Fa%2Cdoi%3A10.2%2Fb&rows=4&select=" + batchFields},
        {Crossref::batchURL({"10.1/a", "10.2/b", "10.3/c"}, "http://127.0.0.1:9/crossref/"),
         "http://127.0.0.1:9/crossref/works?filter=doi%3A10.1%2Fa%2Cdoi%3A10.2%2Fb%2Cdoi%3A10.3%2Fc&rows=6&select=" +
             batchFields},
        {Crossref::searchURL("Cold fusion: a teacup & more", 5),
         "https://api.crossref.org/works?query.bibliographic=Cold%20fusion%3A%20a%20teacup%20%26%20more&rows=5"
         "&select=" +
             batchFields + ",score"},
        {Crossref::searchURL("Über 100% sicher?", 3),
         "https://api.crossref.org/works?query.bibliographic=%C3%9Cber%20100%25%20sicher%3F&rows=3&select=" +
             batchFields + ",score"},
        {Crossref::workURL("10.1002/(sici)1097-4636(199709)36:3<310::aid-jbm5>3.0.co;2-f"),
         "https://api.crossref.org/works/10.1002/"
         "%28sici%291097-4636%28199709%2936%3A3%3C310%3A%3Aaid-jbm5%3E3.0.co%3B2-f"},
        {Crossref::workURL("10.5555/../../openalex"), "https://api.crossref.org/works/10.5555/%2E%2E/%2E%2E/openalex"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.url, c.expected);
    EXPECT_NE(Crossref::batchURL(manyDOIs(600)).find("&rows=1000&"), std::string::npos);
    EXPECT_NE(Crossref::batchURL(manyDOIs(499)).find("&rows=998&"), std::string::npos);
}

std::map<std::string, Json> fixtureMessages() {
    std::map<std::string, Json> out;
    for (const Json& m : FakeServices::fixture("crossref-works.json")) out[m["DOI"].get<std::string>()] = m;
    return out;
}

Notice notice(K kind, std::optional<std::string> label, std::optional<std::string> date, std::optional<std::string> doi,
              std::vector<std::string> sources, std::vector<std::string> ids = {}, std::vector<K> other = {}) {
    Notice n;
    n.kind = kind;
    n.label = std::move(label);
    n.date = std::move(date);
    n.noticeDOI = std::move(doi);
    n.sources = std::move(sources);
    n.recordIDs = std::move(ids);
    n.otherKinds = std::move(other);
    return n;
}

TEST(CrossrefRecord, ReadsTheFixtureWorks) {
    auto messages = fixtureMessages();

    WorkRecord regular;
    regular.source = RecordSource::crossref;
    regular.doi = "10.5555/regular.2019.001";
    regular.title = "In vitro growth of & cells under light";
    regular.subtitle = "A second look";
    regular.authors = {"Smith, Ann", "Brown", "The Example Consortium"};
    regular.year = 2019;
    regular.years = {2019, 2018};
    regular.journal = "Journal of Examples";
    regular.journalAbbreviations = {"J. Ex.", "JEx"};
    regular.type = "journal-article";
    regular.volume = "12";
    regular.pages = "101-110";
    EXPECT_EQ(Crossref::record(messages["10.5555/REGULAR.2019.001"]), regular);

    auto retracted = Crossref::record(messages["10.5555/retracted.2015.7"]);
    ASSERT_TRUE(retracted);
    EXPECT_EQ(retracted->notices,
              std::vector<Notice>{notice(K::retraction, "Retraction", "2016-05-01", "10.5555/notice.2016.1",
                                         {"publisher", "retraction-watch"}, {"20231"})});
    EXPECT_FALSE(retracted->noticeFor);
    EXPECT_TRUE(retracted->journalAbbreviations.empty());

    auto noticeRecord = Crossref::record(messages["10.5555/notice.2016.1"]);
    ASSERT_TRUE(noticeRecord);
    EXPECT_TRUE(noticeRecord->notices.empty());
    EXPECT_EQ(noticeRecord->noticeFor, std::vector<std::string>{"10.5555/retracted.2015.7"});

    auto concern = Crossref::record(messages["10.5555/concern.2020.3"]);
    ASSERT_TRUE(concern);
    EXPECT_EQ(concern->notices, std::vector<Notice>{notice(K::expressionOfConcern, "Expression of Concern",
                                                           "2021-02-03", "10.5555/eoc.2021.1", {"publisher"})});
    EXPECT_EQ(concern->year, 2020);

    auto corrected = Crossref::record(messages["10.5555/corrected.2021.5"]);
    ASSERT_TRUE(corrected);
    EXPECT_EQ(corrected->notices,
              (std::vector<Notice>{
                  notice(K::erratum, "Erratum", "2022-01-01", "10.5555/erratum.2022.6", {"publisher"}),
                  notice(K::correction, "Correction", "2022-01-20", std::nullopt, {"retraction-watch"}, {"41077"}),
                  notice(K::correction, "Correction", "2021-10-01", "10.5555/corrected.2021.5", {"publisher"}),
              }));
    EXPECT_FALSE(corrected->noticeFor);

    WorkRecord sparse;
    sparse.source = RecordSource::crossref;
    sparse.doi = "10.5555/sparse.1";
    sparse.type = "posted-content";
    EXPECT_EQ(Crossref::record(messages["10.5555/SPARSE.1"]), sparse);

    auto chapter = Crossref::record(messages["10.5555/primary.new"]);
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->year, 2012);  // from "published-print" when "issued" is missing
    EXPECT_EQ(chapter->years, std::vector<std::int64_t>{2012});
}

TEST(CrossrefRecord, FieldsOfUnexpectedFormCountAsAbsent) {
    struct Case {
        const char* name;
        Json message;
        std::optional<WorkRecord> expected;
    };
    auto base = [] {
        WorkRecord r;
        r.source = RecordSource::crossref;
        r.doi = "10.1234/x";
        return r;
    };
    WorkRecord numbers = base();
    WorkRecord years = base();
    years.year = 2020;
    years.years = {2020, 2019};
    WorkRecord authors = base();
    authors.authors = {"Smith", "Smith, Ann", "Solo"};
    const std::vector<Case> cases = {
        {"no DOI", Json{{"title", {"T"}}}, std::nullopt},
        {"not a DOI", Json{{"DOI", "doi:nothing"}}, std::nullopt},
        {"DOI as a number", Json{{"DOI", 10.1}}, std::nullopt},
        {"not an object", Json::array({1, 2}), std::nullopt},
        {"numbers where texts belong",
         Json{{"DOI", "https://doi.org/10.1234/X"},
              {"title", {7}},
              {"volume", 12},
              {"page", 3},
              {"type", false},
              {"container-title", "not an array"},
              {"short-container-title", {1, nullptr}},
              {"author", "Smith"},
              {"updated-by", Json::object()},
              {"update-to", "x"}},
         numbers},
        {"years from floats, duplicates dropped, nonsense skipped",
         Json{{"DOI", "10.1234/x"},
              {"issued", {{"date-parts", {{2020.7, 1}}}}},
              {"published", {{"date-parts", {{"2019"}}}}},
              {"published-print", {{"date-parts", {{2019}}}}},
              {"published-online", {{"date-parts", {{1e300}}}}}},
         years},
        {"authors",
         Json{{"DOI", "10.1234/x"},
              {"author",
               {{{"family", "Smith"}, {"given", ""}},
                {{"family", "Smith"}, {"given", "Ann"}},
                {{"name", "Solo"}},
                {{"given", "Only"}},
                5}}},
         authors},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Crossref::record(c.message), c.expected);
    }
}

TEST(CrossrefNotices, MergingFollowsTheRetractionDatabaseWhenKindsDisagree) {
    std::vector<Crossref::Assertion> list = {
        {K::retraction, "Retraction", "2020-02-01", "10.1/n", "publisher", std::nullopt},
        {K::correction, "Correction", "2020-01-15", "10.1/n", "retraction-watch", "77"},
        {K::retraction, "Retraction", std::nullopt, "10.1/n", "publisher", "78"},
    };
    EXPECT_EQ(Crossref::merged(list),
              std::vector<Notice>{notice(K::correction, "Correction", "2020-01-15", "10.1/n",
                                         {"publisher", "retraction-watch"}, {"77", "78"}, {K::retraction})});
    // Without a notice DOI, assertions group by record identifier, else by kind.
    std::vector<Crossref::Assertion> loose = {
        {K::erratum, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "5"},
        {K::correction, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {K::addendum, "A", std::nullopt, std::nullopt, std::nullopt, "5"},
        {K::correction, "C", std::nullopt, std::nullopt, "publisher", std::nullopt},
    };
    auto merged = Crossref::merged(loose);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].kind, K::addendum);
    EXPECT_EQ(merged[0].otherKinds, std::vector<K>{K::erratum});
    EXPECT_EQ(merged[0].recordIDs, std::vector<std::string>{"5"});
    EXPECT_EQ(merged[1].kind, K::correction);
    EXPECT_EQ(merged[1].label, "C");
    EXPECT_EQ(merged[1].sources, std::vector<std::string>{"publisher"});
}

TEST(CrossrefNotices, UpdateToCountsOnlyForTheWorkItself) {
    Json message = {{"DOI", "10.1234/self"},
                    {"update-to",
                     {{{"DOI", "10.1234/other"}, {"type", "retraction"}},
                      {{"DOI", "10.1234/SELF"}, {"type", "correction"}},
                      {{"type", "correction"}},
                      {{"DOI", "10.1234/b"}, {"type", "unknown"}},
                      {{"DOI", "10.1234/other"}, {"type", "erratum"}}}}};
    auto r = Crossref::record(message);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->notices.size(), 1u);
    EXPECT_EQ(r->notices[0].kind, K::correction);
    EXPECT_EQ(r->notices[0].noticeDOI, "10.1234/self");
    EXPECT_EQ(r->noticeFor, (std::vector<std::string>{"10.1234/b", "10.1234/other"}));
}

TEST(CrossrefNotices, KindsAndDates) {
    const std::vector<std::pair<const char*, std::optional<K>>> kinds = {
        {"Retraction", K::retraction},
        {"retration", K::retraction},
        {"Withdrawn", K::withdrawal},
        {"removed", K::removal},
        {"Partial Retraction", K::partialRetraction},
        {"expression-of-concern", K::expressionOfConcern},
        {"Expression of Concern", K::expressionOfConcern},
        {"expressionofconcern", K::expressionOfConcern},
        {"corrected article", K::correction},
        {"err", K::correction},
        {"Erratum", K::erratum},
        {"corrigendum", K::corrigendum},
        {"ADDENDUM", K::addendum},
        {"clarification", K::clarification},
        {"new_version", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, kind] : kinds) EXPECT_EQ(Crossref::noticeKind(text), kind) << text;

    const std::vector<std::pair<Json, std::optional<std::string>>> dates = {
        {{{"date-time", "2020-03-04T10:00:00Z"}, {"date-parts", {{1999}}}}, "2020-03-04"},
        {{{"date-parts", {{2020, 3}}}}, "2020-03-01"},
        {{{"date-parts", {{2020}}}}, "2020-01-01"},
        {{{"date-parts", {{"x", 2020, 5, 6}}}}, "2020-05-06"},
        {{{"date-parts", {{nullptr}}}}, std::nullopt},
        {{{"date-parts", Json::array()}}, std::nullopt},
        {{{"date-time", 5}}, std::nullopt},
        {Json("2020"), std::nullopt},
    };
    for (const auto& [date, text] : dates) EXPECT_EQ(Crossref::dateText(date), text) << date.dump();
}

TEST(CrossrefNumbers, IntegersNeverOverflow) {
    const std::vector<std::pair<Json, std::optional<std::int64_t>>> cases = {
        {Json(3), 3},
        {Json(3.9), 3},
        {Json(-3.9), -3},
        {Json(1e300), std::nullopt},
        {Json(-1e19), std::nullopt},
        {Json("3"), std::nullopt},
        {Json(true), std::nullopt},
        {Json(18446744073709551615ULL), std::nullopt},
        {Json(nullptr), std::nullopt},
    };
    for (const auto& [value, n] : cases) EXPECT_EQ(Crossref::integer(value), n) << value.dump();
}

TEST(CrossrefAnswers, ListAndWorkBodies) {
    auto messages = fixtureMessages();
    Json items =
        Json::array({messages["10.5555/REGULAR.2019.001"], Json{{"title", {"no DOI"}}}, messages["10.5555/SPARSE.1"]});
    auto list = Crossref::list(FakeServices::crossrefListAnswer(items).dump());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].doi, "10.5555/sparse.1");
    EXPECT_EQ(Crossref::work(FakeServices::crossrefWorkAnswer(messages["10.5555/SPARSE.1"]).dump())->doi,
              "10.5555/sparse.1");

    for (const char* body : {"", "not json", "[]", "{\"message\": []}", "{\"message\": {\"items\": {}}}",
                             "{\"message\": {\"items\": [1]}}", "{\"items\": []}", "{\"message\": {\"items\": [}"})
        EXPECT_FALSE(Crossref::list(body)) << body;
    EXPECT_EQ(Crossref::list("{\"message\": {\"items\": []}}"), std::vector<WorkRecord>{});
    EXPECT_FALSE(Crossref::work("Resource not found."));
    EXPECT_FALSE(Crossref::work("{\"message\": {\"DOI\": \"\"}}"));
}

}  // namespace
}  // namespace ReferenceHealthTest
