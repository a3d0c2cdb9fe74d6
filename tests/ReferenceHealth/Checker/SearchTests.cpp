// The search for a reference's work: which services are asked, which
// candidates count, and what a failure means for the result.

#include <gtest/gtest.h>

#include "HealthRunTesting.h"

namespace ReferenceHealthTest {
namespace {

using Run = ReferenceHealthChecker::Run;
const std::vector<Author> smith{{"Ann", "Smith"}};
const std::string title = "Growth of cultured cells under polarised light";

struct SearchHarness : HealthHarness {
    std::unique_ptr<RequestGate> gate = checker().makeGate();
    Run run{settings, *gate, cache, time.clock()};
};

TEST(Search, AConfidentRegistryMatchWithAuthorsEndsTheSearch) {
    SearchHarness h;
    h.fake.addCrossrefWork(crossrefMessage("10.5555/a.1", title, smith, 2019));
    const Run::SearchResult s = h.run.search(item("a", title), std::nullopt);
    ASSERT_TRUE(s.best.has_value());
    EXPECT_EQ(s.best->decision, Matcher::Decision::confident);
    EXPECT_EQ(s.asked, std::vector<RecordSource>{RecordSource::crossref});
    EXPECT_EQ(h.fake.count("/openalex"), 0u);
}

TEST(Search, ContainerRecordsAreNeverCandidates) {
    SearchHarness h;
    h.fake.addCrossrefWork(crossrefMessage("10.5555/issue.1", title, smith, 2019, "journal-issue"));
    h.fake.addCrossrefWork(crossrefMessage("10.5555/review.1", title, smith, 2019, "peer-review"));
    const Run::SearchResult s = h.run.search(item("a", title), std::nullopt);
    EXPECT_FALSE(s.best.has_value());
    EXPECT_EQ(s.asked, (std::vector<RecordSource>{RecordSource::crossref, RecordSource::openAlex}));
}

TEST(Search, ARegistryFailureIsForgottenWhenTheIndexFindsTheWorkConfidently) {
    SearchHarness h;
    for (int i = 0; i < 3; ++i) h.fake.script("/crossref/works", FakeServices::reply(500));
    h.fake.addOpenAlexWork(openAlexWork("W5", std::nullopt, title, smith, 2019));
    const Run::SearchResult s = h.run.search(item("a", title, std::nullopt, {"Smith, Ann"}, 2019), std::nullopt);
    ASSERT_TRUE(s.best.has_value());
    EXPECT_EQ(s.best->decision, Matcher::Decision::confident);
    EXPECT_EQ(s.best->record.source, RecordSource::openAlex);
    EXPECT_FALSE(s.failure.has_value());
    EXPECT_EQ(s.asked, std::vector<RecordSource>{RecordSource::openAlex});
}

TEST(Search, AnIndexMatchWithADOIIsConfirmedByTheRegistryRecord) {
    SearchHarness h;
    h.fake.addOpenAlexWork(openAlexWork("W6", "10.5555/c.1", title, smith, 2019, true));
    h.fake.addCrossrefWork(crossrefMessage("10.5555/c.1", title, smith, 2019));
    // The registry's search finds nothing for this query; its work lookup does.
    h.fake.script("/crossref/works", FakeServices::reply(200, FakeServices::crossrefListAnswer(Json::array()).dump()));
    const Run::SearchResult s = h.run.search(item("a", title, std::nullopt, {"Smith, Ann"}, 2019), std::nullopt);
    ASSERT_TRUE(s.best.has_value());
    EXPECT_EQ(s.best->record.source, RecordSource::crossref);
    EXPECT_EQ(s.best->decision, Matcher::Decision::confident);
    EXPECT_EQ(s.best->record.openAlexRetracted, true);  // taken over from the index's record
}

TEST(Search, ACachedEmptyIndexListIsUsedWithoutAsking) {
    SearchHarness h;
    h.run.store("openalex:search:growth of cultured cells under polarised light", CacheEntry::Payload::candidates({}));
    const Run::SearchResult s = h.run.search(item("a", title), std::nullopt);
    EXPECT_EQ(s.asked, (std::vector<RecordSource>{RecordSource::crossref, RecordSource::openAlex}));
    EXPECT_EQ(h.fake.count("/openalex"), 0u);
}

TEST(Search, NothingToSearchSendsNothing) {
    SearchHarness h;
    ReferenceItem empty;
    empty.key = "e";
    const Run::SearchResult s = h.run.search(empty, RawReference(""));
    EXPECT_FALSE(s.best.has_value());
    EXPECT_FALSE(s.failure.has_value());
    EXPECT_TRUE(s.asked.empty());
    EXPECT_TRUE(h.fake.requests().empty());
}

}  // namespace
}  // namespace ReferenceHealthTest
