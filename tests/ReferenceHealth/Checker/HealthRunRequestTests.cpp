// What a health run sends: nothing offline, batch thresholds, the index's
// list batches and its cost header, arXiv DOIs kept from the registry, the
// cache between runs with its lifetimes, failures that are never taken for
// absence, a rate-limit storm and cancellation.

#include <gtest/gtest.h>

#include <thread>

#include "HealthRunTesting.h"

namespace ReferenceHealthTest {
namespace {

// A single author. Matched by references that name "Smith, Ann".
const std::vector<Author> smith{{"Ann", "Smith"}};

std::vector<ReferenceItem> itemsWithDOIs(int n, const std::string& stem = "10.5555/n.") {
    std::vector<ReferenceItem> items;
    for (int i = 0; i < n; ++i)
        items.push_back(item("k" + std::to_string(i), "Paper number " + std::to_string(i) + " on growing cells",
                             stem + std::to_string(i)));
    return items;
}

// The online lambda returns false, so the run stops with networkOff before any request. The local
// checks still run. Items a and b share a DOI and a title and make one duplicate. "zz" is cited
// but has no item, and b and c are never cited. Request counts stay at zero and the cache stays
// empty.
TEST(HealthRunRequests, OfflineSendsNothingAndKeepsTheLocalFindings) {
    HealthHarness h;
    h.online = false;
    HealthInput input = inputOf({item("a", "Same title of a paper", "10.5555/a"),
                                 item("b", "Same title of a paper", "10.5555/a"), item("c", "Other paper")});
    input.citedKeys = std::set<std::string>{"a", "zz"};
    const HealthReport report = h.check(input);
    EXPECT_TRUE(h.fake.requests().empty());
    EXPECT_FALSE(report.online);
    EXPECT_EQ(report.stop, StopReason::networkOff);
    ASSERT_EQ(report.items.size(), 3u);
    for (const ItemHealth& i : report.items) {
        EXPECT_EQ(i.existence, Existence::notChecked);
        EXPECT_EQ(i.reason, StopReason::networkOff);
    }
    EXPECT_EQ(report.duplicates.size(), 1u);
    EXPECT_EQ(report.undefinedKeys, std::vector<std::string>{"zz"});
    // Listed in the order of the references.
    EXPECT_EQ(report.unusedKeys, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(report.requests, RequestCounts{});
    EXPECT_EQ(h.cache->all().size(), 0u);
}

// For both counts, an arXiv DOI and a DOI containing ';' and '<' are added. With 4 ordinary DOIs
// no filter request goes out, and with 5 exactly one does. If the extras counted, 4 would already
// be 6 and would batch.
TEST(HealthRunRequests, RegistryBatchStartsAtFiveDOIsAndNeverHoldsArXivOrOddDOIs) {
    struct Case {
        int dois;
        std::int64_t batches;
    };
    for (Case c : {Case{4, 0}, Case{5, 1}}) {
        HealthHarness h;
        auto items = itemsWithDOIs(c.dois);
        // Neither of these counts towards the batch, nor is sent in it.
        items.push_back(item("arxiv", "A preprint", "10.48550/arXiv.2101.00001"));
        items.push_back(item("odd", "An odd one", "10.5555/a;b<c"));
        const HealthReport report = h.check(inputOf(items));
        SCOPED_TRACE(c.dois);
        EXPECT_EQ(report.requests.crossrefBatch, c.batches);
        std::size_t filters = 0;
        for (const auto& r : h.fake.requests())
            if (r.path == "/crossref/works" && r.target.find("filter=") != std::string::npos) ++filters;
        EXPECT_EQ(filters, static_cast<std::size_t>(c.batches));
        for (const auto& r : h.fake.requests()) {
            // An rfind at position 0 is a prefix test, so only registry paths are inspected.
            if (r.path.rfind("/crossref", 0) != 0) continue;
            EXPECT_EQ(r.target.find("10.48550"), std::string::npos) << r.target;
            if (r.target.find("filter=") != std::string::npos) {
                // "a%3Bb" is the odd DOI with its semicolon percent-encoded, the form it would
                // take inside a filter.
                EXPECT_EQ(r.target.find("a%3Bb"), std::string::npos);
            }
        }
        // The odd DOI is still asked on its own.
        EXPECT_EQ(h.fake.count("/crossref/works/10.5555/a;b<c"), 1u);
    }
}

// Drives prefetchOpenAlex directly on a Run. It is given 232 DOIs: 230 distinct ones, one with a
// comma that is never sent, and a repeat of n.0 that is dropped. The 230 go out as lists of 100,
// 100 and 30.
TEST(HealthRunRequests, IndexListsGoOutInBatchesOfAHundred) {
    HealthHarness h;
    auto gate = h.checker().makeGate();
    ReferenceHealthChecker::Run run(h.settings, *gate, h.cache, h.time.clock());
    std::vector<std::string> dois;
    for (int i = 0; i < 230; ++i) dois.push_back("10.5555/n." + std::to_string(i));
    dois.push_back("10.5555/with,comma");
    dois.push_back("10.5555/n.0");  // repeated
    run.prefetchOpenAlex(dois);
    // Three list requests at 0.0001 each make the 0.0003 checked below.
    EXPECT_EQ(gate->counts().openAlexList, 3);
    EXPECT_EQ(h.sentWith("per_page=100"), 2u);
    EXPECT_EQ(h.sentWith("per_page=30"), 1u);
    EXPECT_EQ(h.sentWith("comma"), 0u);
    // No cost header: the usual price of a list request each.
    EXPECT_NEAR(gate->counts().openAlexCostUSD, 0.0003, 1e-12);
    // Every asked DOI is now known to have no work, here and in the cache.
    EXPECT_EQ(run.openAlex.size(), 230u);
    // The fake index holds no works, so every asked DOI maps to an empty optional.
    EXPECT_FALSE(run.openAlex.at("10.5555/n.7").has_value());
    // Keys take the form "openalex:doi:" followed by the DOI, and the absence is stored as a
    // negative entry.
    ASSERT_TRUE(h.cache->entry("openalex:doi:10.5555/n.7").has_value());
    EXPECT_TRUE(h.cache->entry("openalex:doi:10.5555/n.7")->isNegative());
}

// Every list answer reports a cost of 0.002 and the given remaining budget. 150 DOIs make two
// lists of 100 and 50. At 0.0004 the run stops after the first list and marks the budget spent, so
// the later prefetch sends nothing. At 0.0005 both lists go out and the later prefetch sends one
// more.
TEST(HealthRunRequests, IndexBudgetBelowTheFloorStopsBothListPhases) {
    struct Case {
        const char* remaining;
        std::size_t requests;
        bool spent;
    };
    for (Case c : {Case{"0.0004", 1, true}, Case{"0.0005", 2, false}}) {
        SCOPED_TRACE(c.remaining);
        HealthHarness h;
        h.fake.script(
            "/openalex/works",
            FakeServices::reply(200, FakeServices::openAlexListAnswer(Json::array()).dump(),
                                {{"X-RateLimit-Remaining-USD", c.remaining}, {"X-RateLimit-Cost-USD", "0.002"}}));
        auto gate = h.checker().makeGate();
        ReferenceHealthChecker::Run run(h.settings, *gate, h.cache, h.time.clock());
        std::vector<std::string> dois;
        for (int i = 0; i < 150; ++i) dois.push_back("10.5555/n." + std::to_string(i));
        run.prefetchOpenAlex(dois);
        EXPECT_EQ(h.fake.count("/openalex/works"), c.requests);
        EXPECT_EQ(run.openAlexListBudgetSpent, c.spent);
        run.prefetchOpenAlex({"10.5555/later"});
        EXPECT_EQ(h.fake.count("/openalex/works"), c.requests + (c.spent ? 0 : 1));
        // The expected cost counts the first list at the header's 0.002 and each later list at
        // 0.0001. Three lists give 0.0022, and one list gives 0.002.
        EXPECT_NEAR(gate->counts().openAlexCostUSD,
                    0.002 + 0.0001 * static_cast<double>(gate->counts().openAlexList - 1), 1e-12);
    }
}

// Item a is found by DOI, b's DOI is unknown to the fake, and c has no DOI and goes through
// search. An hour later the same input sends no request, counts cache hits, and gives item results
// equal to the first run's. So not-found answers are served from the cache as well.
TEST(HealthRunRequests, ASecondRunIsAnsweredFromTheCache) {
    HealthHarness h;
    const std::string title = "Growth of cultured cells under polarised light";
    h.fake.addCrossrefWork(crossrefMessage("10.5555/a.1", title, smith, 2019));
    const HealthInput input = inputOf({item("a", title, "10.5555/a.1", {"Smith, Ann"}, 2019),
                                       item("b", "A paper nobody has heard of at all", "10.5555/b.2"),
                                       item("c", title, std::nullopt, {"Smith, Ann"}, 2019)});
    const HealthReport first = h.check(input);
    const std::size_t sent = h.fake.requests().size();
    EXPECT_GT(first.requests.total(), 0);
    // An hour is inside both lifetimes checked in the next test, so no entry has expired.
    h.time.now = addingSeconds(h.time.now, 3600);
    const HealthReport second = h.check(input);
    EXPECT_EQ(h.fake.requests().size(), sent);
    EXPECT_EQ(second.requests.total(), 0);
    EXPECT_GT(second.requests.cacheHits, 0);
    EXPECT_EQ(second.items, first.items);
}

// Each case fetches once. At exactly start plus the lifetime the entry still answers, so the count
// stays at 1. One second later it has expired and the registry is asked again. 604800 s is seven
// days and 86400 s is one day.
TEST(HealthRunRequests, CacheEntriesLiveExactlyTheirLifetime) {
    // A work the registry has (seven days) and one it answers 404 (one day).
    struct Case {
        const char* doi;
        double lifetime;
    };
    for (Case c : {Case{"10.5555/has.1", 604800}, Case{"10.5555/none.1", 86400}}) {
        SCOPED_TRACE(c.doi);
        HealthHarness h;
        h.fake.addCrossrefWork(crossrefMessage("10.5555/has.1", "A paper", smith, 2019));
        // Each call builds a new gate and Run, so only the shared cache carries anything between
        // calls. A 404 is a definite answer, not a failure.
        auto ask = [&] {
            auto gate = h.checker().makeGate();
            ReferenceHealthChecker::Run run(h.settings, *gate, h.cache, h.time.clock());
            auto outcome = run.crossrefWork(c.doi);
            EXPECT_FALSE(outcome.isFailed());
        };
        const HealthTime start = h.time.now;
        ask();
        EXPECT_EQ(h.fake.count("/crossref/works/"), 1u);
        // The lifetime bound is inclusive.
        h.time.now = addingSeconds(start, c.lifetime);
        ask();
        EXPECT_EQ(h.fake.count("/crossref/works/"), 1u);
        h.time.now = addingSeconds(start, c.lifetime + 1);
        ask();
        EXPECT_EQ(h.fake.count("/crossref/works/"), 2u);
    }
}

// A service that fails (and not with a definite 404) tells nothing about
// the reference: it is not checked, and nothing negative is cached.
TEST(HealthRunRequests, AFailedFetchIsNeverANotFound) {
    const std::string title = "Growth of cultured cells under polarised light";
    // keysNeverCached names the cache key that a negative answer from the failing service would be
    // stored under.
    struct Case {
        const char* name;
        std::function<void(HealthHarness&)> setUp;
        ReferenceItem item;
        std::vector<std::string> keysNeverCached;
    };
    std::vector<Case> cases{
        {"registry_work_server_error",
         [](HealthHarness& h) {
             for (int i = 0; i < 3; ++i) h.fake.script("/crossref/works/", FakeServices::reply(500));
         },
         item("a", title, "10.5555/a.1"),
         {"crossref:work:10.5555/a.1"}},
        {"resolver_server_error",
         [](HealthHarness& h) {
             for (int i = 0; i < 3; ++i) h.fake.script("/doi/", FakeServices::reply(503));
         },
         item("b", title, "10.5555/b.1"),
         {"doiorg:10.5555/b.1"}},
        {"index_work_server_error",
         [&](HealthHarness& h) {
             // The index holds a matching work, but its work path fails. Item c has no DOI, so
             // only search can reach it. Its search key is the title in lower case.
             h.fake.addOpenAlexWork(openAlexWork("W9", std::nullopt, title, smith, 2019));
             for (int i = 0; i < 3; ++i) h.fake.script("/openalex/works/", FakeServices::reply(500));
         },
         item("c", title),
         {"openalex:search:growth of cultured cells under polarised light"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case keeps scripts and cache entries from leaking between
        // cases.
        HealthHarness h;
        c.setUp(h);
        const HealthReport report = h.check(inputOf({c.item}));
        const ItemHealth& health = report.items.at(0);
        EXPECT_EQ(health.existence, Existence::notChecked);
        EXPECT_EQ(health.reason, StopReason::serviceError);
        EXPECT_TRUE(health.findings.empty());
        // The item's failure also becomes the report's stop reason.
        EXPECT_EQ(report.stop, StopReason::serviceError);
        for (const std::string& key : c.keysNeverCached) EXPECT_FALSE(h.cache->entry(key).has_value()) << key;
    }
}

// Services whose answers cannot be understood (refusals, bad requests,
// pages of HTML, broken JSON, lists of which not one item reads) tell
// nothing about the references: every one is not checked for a service
// error, nothing is cached, and a later run asks again.
TEST(HealthRunRequests, AnswersThatCannotBeReadAreFailedLookupsAndNeverCached) {
    const std::string title = "Growth of cultured cells under polarised light";
    // Item a's DOI is in the fake registry, b and c carry DOIs, and d and e have no DOI. Every
    // lookup is therefore tried, and each must come back unchecked.
    const std::vector<ReferenceItem> items{item("a", title, "10.5555/a.1", {"Smith, Ann"}, 2019),
                                           item("b", "A paper nobody has heard of at all", "10.5555/b.2"),
                                           item("c", "Cold fusion in a teacup revisited", "10.5555/c.3"),
                                           item("d", title, std::nullopt, {"Smith, Ann"}, 2019),
                                           item("e", "Polarised light and the growth of tissue")};
    // Builds an HTML page with the given status and a text/html content type.
    auto html = [](int status) {
        FakeServices::Reply r = FakeServices::reply(status, "<html><body><h1>Forbidden</h1></body></html>");
        r.contentType = "text/html";
        return r;
    };
    struct Case {
        const char* name;
        FakeServices::Reply reply;
    };
    // Registry lists keep items under message.items, and index lists keep them under results. The
    // junk cases are well-formed JSON whose items lack any usable field.
    const std::vector<Case> cases{
        {"403 page", html(403)},
        {"400 JSON", FakeServices::reply(400, R"({"message": "bad request"})")},
        {"200 HTML", html(200)},
        {"200 broken JSON", FakeServices::reply(200, R"({"message": {"items": [)")},
        {"registry list of junk", FakeServices::reply(200, R"({"message": {"items": [{"junk": 1}]}})")},
        {"index list of junk", FakeServices::reply(200, R"({"results": [{"junk": 1}, {"id": 7}]})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HealthHarness h;
        h.fake.addCrossrefWork(crossrefMessage("10.5555/a.1", title, smith, 2019));
        for (const char* service : {"/crossref", "/openalex", "/doi"}) h.fake.answerEvery(service, c.reply);
        const HealthReport report = h.check(inputOf(items));
        ASSERT_EQ(report.items.size(), items.size());
        for (const ItemHealth& health : report.items) {
            SCOPED_TRACE(health.key);
            EXPECT_EQ(health.existence, Existence::notChecked);
            EXPECT_EQ(health.reason, StopReason::serviceError);
            EXPECT_TRUE(health.findings.empty());
        }
        EXPECT_EQ(report.stop, StopReason::serviceError);
        // With nothing cached, a later run has to ask again.
        EXPECT_TRUE(h.cache->all().empty());
    }
}

TEST(HealthRunRequests, ARateLimitStormLeavesTheRestNotCheckedWithTheRetryDate) {
    HealthHarness h;
    // With batching off each DOI is asked on its own path, which is what lets the 429 be scripted
    // for r2 alone.
    h.settings.crossrefBatch = false;
    std::vector<ReferenceItem> items;
    for (int i = 0; i < 6; ++i) {
        const std::string doi = "10.5555/r" + std::to_string(i);
        const std::string title = "Paper number " + std::to_string(i) + " about growing cells";
        h.fake.addCrossrefWork(crossrefMessage(doi, title, smith, 2019));
        items.push_back(item("k" + std::to_string(i), title, doi, {"Smith, Ann"}, 2019));
    }
    // From the third reference on the registry answers 429 with an hour's wait.
    for (int i = 0; i < 3; ++i)
        h.fake.script("/crossref/works/10.5555/r2", FakeServices::reply(429, "{}", {{"Retry-After", "3600"}}));
    const HealthTime start = h.time.now;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const HealthReport report =
        h.check(inputOf(items), [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });
    // Progress is reported once per reference, including the four skipped after the limit: (1, 6)
    // through (6, 6).
    ASSERT_EQ(progress.size(), 6u);
    for (std::size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], std::make_pair(static_cast<std::int64_t>(i + 1), std::int64_t{6}));
    EXPECT_EQ(report.items[0].existence, Existence::found);
    EXPECT_EQ(report.items[1].existence, Existence::found);
    for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(report.items[i].existence, Existence::notChecked) << i;
        EXPECT_EQ(report.items[i].reason, StopReason::rateLimited) << i;
    }
    EXPECT_EQ(report.stop, StopReason::rateLimited);
    ASSERT_TRUE(report.retryAfter.has_value());
    // A lower bound, since the clock may have moved past start before the 429 arrived.
    EXPECT_GE(*report.retryAfter, addingSeconds(start, 3600));
    // The stopped registry is not asked again for the later references.
    EXPECT_EQ(h.fake.count("/crossref/works/10.5555/r3"), 0u);
}

// Uses real time: a curl transport against the fake, cancellableSleep, systemNow and no cache. The
// index list stalls for 20 s, and another thread requests a stop after 200 ms. The check must
// return quickly with every item marked cancelled.
TEST(HealthRunRequests, CancellationEndsARunWithoutWaitingForTheServices) {
    ReferenceHealthTest::FakeServices fake(false);
    fake.script("/openalex/works", FakeServices::stalled(std::chrono::seconds(20)));
    ReferenceHealthChecker::Settings settings;
    settings.endpoints = fake.endpoints();
    ReferenceHealthChecker checker(
        settings, std::make_shared<CurlHealthTransport>(), nullptr, [] { return true; }, cancellableSleep, systemNow);
    std::stop_source stop;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    const HealthReport report = checker.check(inputOf(itemsWithDOIs(8)), {}, stop.get_token());
    const auto took = std::chrono::steady_clock::now() - began;
    // Joined before the asserts and before stop is destroyed, since the thread holds a reference
    // to it.
    canceller.join();
    // Far less than the stalled answer would take.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(report.stop, StopReason::cancelled);
    ASSERT_EQ(report.items.size(), 8u);
    for (const ItemHealth& i : report.items) EXPECT_EQ(i.reason, StopReason::cancelled);
}

// Services that answer a byte a second: each exchange is cut at a minute
// and fails. The run as a whole has a deadline (a minute, and six seconds
// a reference): past it nothing more goes out, the rest is not checked for
// the time limit, and the run ends at most one exchange after it.
TEST(HealthRunRequests, ServicesTooSlowToFinishEndTheRunAtItsTimeLimit) {
    // Every send moves virtual time on by 60 s and then throws timedOut, so each exchange costs a
    // minute and fails.
    struct Dripping : HealthTransport {
        explicit Dripping(VirtualTime& time) : time(time) {}
        HealthResponse send(const HealthRequest&, std::stop_token) override {
            ++sent;
            time.now = addingSeconds(time.now, 60);
            throw Error(Failure::timedOut, "the exchange took too long");
        }
        VirtualTime& time;
        int sent = 0;
    };
    VirtualTime time;
    auto transport = std::make_shared<Dripping>(time);
    ReferenceHealthChecker::Settings settings;
    std::vector<ReferenceItem> items = itemsWithDOIs(6);
    for (int i = 0; i < 5; ++i)
        items.push_back(item("t" + std::to_string(i), "A paper without a DOI " + std::to_string(i)));
    ReferenceHealthChecker checker(
        settings, transport, nullptr, [] { return true; }, time.sleeper(), time.clock());
    const HealthTime start = time.now;
    const HealthReport report = checker.check(inputOf(items));
    // Sends end at 60, 120 and 180 s, and only the third passes the 126 s deadline. That gives
    // three sends, while the test allows four.
    const double deadline = settings.runTimeLimit + settings.runTimeLimitPerReference * 11;  // 126 s
    // The run may overrun the deadline by at most one 60 s exchange.
    EXPECT_LE(time.since(start), deadline + 60);
    EXPECT_LE(transport->sent, 4);
    EXPECT_EQ(report.stop, StopReason::timeLimit);
    ASSERT_EQ(report.items.size(), 11u);
    std::size_t outOfTime = 0;
    for (const ItemHealth& health : report.items) {
        EXPECT_EQ(health.existence, Existence::notChecked);
        outOfTime += health.reason == StopReason::timeLimit;
    }
    // At most two items may carry a reason other than the time limit.
    EXPECT_GE(outOfTime, 9u);

    // Services that answer in time are not cut short by it.
    HealthHarness h;
    // A single reference whose DOI is in the fake registry.
    h.fake.addCrossrefWork(crossrefMessage("10.5555/n.0", "Paper number 0 on growing cells", smith, 2019));
    const HealthReport quick = h.check(inputOf(itemsWithDOIs(1)));
    EXPECT_EQ(quick.items.at(0).existence, Existence::found);
    // A run that finishes has no stop reason.
    EXPECT_FALSE(quick.stop.has_value());
}

// With no references the run is still online, sends nothing, reports no stop and never calls
// progress.
TEST(HealthRunRequests, EmptyListSendsNothingAndNeverCallsProgress) {
    HealthHarness h;
    int calls = 0;
    const HealthReport report = h.check(inputOf({}), [&](std::int64_t, std::int64_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(report.online);
    EXPECT_FALSE(report.stop.has_value());
    EXPECT_TRUE(h.fake.requests().empty());
}

}  // namespace
}  // namespace ReferenceHealthTest
