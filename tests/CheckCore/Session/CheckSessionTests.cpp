/*
 * Tests CheckSession end to end. A session built from a CheckRequest runs the check on its own
 * thread, sends CheckEvents through a queue that nextEvent drains or outcome() waits on, calls the
 * request's hooks, and saves trails to the trail URL. The events come in this order: started, one
 * ruled per claim, rules_finished, then judged events in the model mode with saved or save_failed
 * between them, and finally finished. A health event comes from a separate health thread at a time
 * that varies. The fakes count or hold what they are handed: FakeModel judges, Recorder collects
 * hook calls, CountingProvider and GatedProvider serve paper texts, and NotFoundTransport answers
 * health requests. The tests check several ways a run can end: a stop from a hook, a consumer that
 * stops reading, destroying the session, or a stop during the parallel read. Each one ends the run
 * with an incomplete outcome, but the finished event is still delivered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CheckCore/CheckCoreJSON.h"
#include "CheckCore/Checker/Checker.h"
#include "CheckCore/Session/CheckSession.h"
#include "CheckCore/Session/EventQueue.h"
#include "CheckCore/Session/ReadAhead.h"
#include "QuorlatSupport/Cancellation.h"
#include "SessionTesting.h"
#include "tests/Support/CheckerFakes.h"
#include "tests/Support/TempFolder.h"

namespace CheckCore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::claimCiting;
using Testing::CountingProvider;
using Testing::paperText;

using SessionTesting::readFile;
using TestSupport::TempFolder;

// Waits on a stop token, giving up after a while so a broken run cannot
// hang the test binary. True when the stop came.
bool waitForStop(std::stop_token stop, std::chrono::milliseconds limit = 10s) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate is always false, so the wait ends only when the stop is requested or the time
    // limit passes. The wait returns the predicate's value, so the stop_requested() check is what
    // tells a stop apart from a timeout.
    return cv.wait_for(lock, stop, limit, [] { return false; }) || stop.stop_requested();
}

// A model judge that answers "supported", keys its requests by the claim
// text and records what it was handed.
class FakeModel : public ModelBackedJudge {
public:
    // model and prompt go into method(), which decides whether a previous answer may be reused.
    std::string model = "fake-7b";
    std::string prompt = "p1";
    std::atomic<int> calls{0};
    // Each entry is the previous answer the session passed in for one call, or nullopt when there
    // was none.
    std::vector<std::optional<ModelAnswer>> handed;  // run thread only; read after the run
    // When set, the first call waits for the run's stop token.
    bool blockFirstCall = false;
    // Fulfilled once the first call has started, so a test can act while the judge is blocked.
    std::promise<void> inFirstCall;
    std::atomic<bool> sawStop{false};

    std::string engine() const override { return "fake"; }
    JudgeMethod method() const override { return JudgeMethod{3, model, prompt}; }
    bool runsLocally() const override { return false; }
    std::optional<std::string> requestHash(const Claim& claim, const std::vector<Candidate>&,
                                           const std::vector<PaperIndex>&) const override {
        // Keying the hash on the claim text means any change to a claim's text changes its hash,
        // so an answer saved under the old text is not reused.
        return "hash:" + claim.text;
    }
    Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates, const std::vector<PaperIndex>& papers,
                   std::stop_token stop) override {
        // The four-argument overload forwards to the five-argument one with no previous answer, so
        // both count as calls and both are recorded in handed.
        return judge(claim, candidates, papers, std::nullopt, stop);
    }
    Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates, const std::vector<PaperIndex>& papers,
                   const std::optional<ModelAnswer>& answer, std::stop_token stop) override {
        handed.push_back(answer);
        // The post-increment counts every call, but only the very first one blocks, and only when
        // blockFirstCall is set.
        if (calls++ == 0 && blockFirstCall) {
            inFirstCall.set_value();
            sawStop = waitForStop(stop);
        }
        Judgment j;
        j.verdict = Verdict::supported;
        j.confidence = 0.9;
        j.engine = engine();
        j.method = method();
        ModelAnswer a;
        a.verdict = "supported";
        a.passage = 1;
        // A previous answer handed in by the session is returned unchanged. Without one, the judge
        // makes a fresh "supported" answer that points at passage 1.
        j.modelAnswer = answer ? *answer : a;
        j.inputHash = requestHash(claim, candidates, papers);
        return j;
    }
};

// The first sentence of paper "a", which the generated "Water boils" claims are meant to match.
const char* kText = "Water boils at 100 degrees at sea level according to the measurements.";

// `withPapers` claims citing papers that have texts, then one citing a
// paper without text.
CheckRequest makeRequest(int withPapers, std::shared_ptr<FakeModel> model, std::optional<fs::path> trailURL,
                         std::shared_ptr<CountingProvider> texts = nullptr) {
    // withPapers = 2 gives three claims: indexes 0 and 1 cite "a", and index 2 cites "missing".
    // Any withPapers >= 0 adds the "missing" claim; a negative count adds no claims at all.
    if (!texts) texts = std::make_shared<CountingProvider>();
    // This is set even on a provider the caller passes in, and the provider's call counts are left
    // as they are.
    texts->texts["a"] = paperText({kText, "Ice melts at 0 degrees under normal pressure in the lab."});
    Manuscript manuscript;
    manuscript.format = Manuscript::Format::latex;
    manuscript.mainFile = "paper.tex";
    manuscript.files = {"paper.tex"};
    std::int64_t index = 0;
    for (int i = 0; i < withPapers; ++i)
        manuscript.claims.push_back(
            claimCiting("Water boils at 100 degrees at sea level, claim " + std::to_string(i) + ".", {"a"}, index++));
    if (withPapers >= 0) manuscript.claims.push_back(claimCiting("Nobody has this paper.", {"missing"}, index++));
    Reference a;
    a.key = "a";
    Reference missing;
    // "missing" is in the library, but the provider has no text for it, so its claim cannot be
    // checked against a paper.
    missing.key = "missing";
    return CheckRequest{.manuscript = std::move(manuscript),
                        .library = LibraryIndex({a, missing}, {}),
                        .texts = texts,
                        .model = std::move(model),
                        .trailURL = std::move(trailURL),
                        .runID = "run-1",
                        .toolVersion = "1.0.0",
                        .libraryType = "bibtex",
                        .engine = "local"};
}

CheckRequest makeEmptyRequest(std::shared_ptr<FakeModel> model, std::optional<fs::path> trailURL) {
    auto request = makeRequest(0, std::move(model), std::move(trailURL));
    // Clears the claims from makeRequest, including the "missing" one, so the run has zero claims.
    request.manuscript.claims.clear();
    return request;
}

ReferenceHealth::HealthInput healthInput() {
    ReferenceHealth::HealthInput input;
    ReferenceHealth::ReferenceItem item;
    item.key = "a";
    input.references.push_back(item);
    // "zz" is cited but is not among the references, so every health report in these tests lists
    // it in undefinedKeys.
    input.citedKeys = std::set<std::string>{"a", "zz"};
    return input;
}

// A ready-made report that the runHealth hooks return in place of a real health check.
ReferenceHealth::HealthReport hookedReport() {
    ReferenceHealth::HealthReport report;
    ReferenceHealth::ItemHealth item;
    item.key = "a";
    item.existence = ReferenceHealth::Existence::found;
    report.items.push_back(item);
    report.undefinedKeys = {"zz"};
    report.online = true;
    return report;
}

// Everything the hooks saw, safe to fill from both run threads.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<std::thread::id> threads;
    std::vector<Trail> trails;

    // Replaces onEvent and onTrail. It must be called before the request is moved into the
    // session.
    void hook(CheckRequest& request) {
        request.hooks.onEvent = [this](const CheckEvent& e) {
            std::lock_guard lock(mutex);
            names.emplace_back(e.name());
            // Records the calling thread so a test can tell events from the run thread apart from
            // events sent by the health thread.
            threads.push_back(std::this_thread::get_id());
        };
        request.hooks.onTrail = [this](const Trail& t) {
            std::lock_guard lock(mutex);
            trails.push_back(t);
        };
    }
    // The health event's place among the others varies with thread timing, so order comparisons
    // leave it out.
    std::vector<std::string> namesWithout(const std::string& skipped) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& n : names)
            if (n != skipped) out.push_back(n);
        return out;
    }
};

std::vector<CheckEvent> drain(CheckSession& session) {
    std::vector<CheckEvent> events;
    while (auto e = session.nextEvent()) events.push_back(std::move(*e));
    return events;
}

std::vector<std::string> namesOf(const std::vector<CheckEvent>& events, const std::string& skipped = {}) {
    std::vector<std::string> names;
    for (const auto& e : events)
        if (e.name() != skipped) names.emplace_back(e.name());
    return names;
}

// Requires a non-empty event list whose last event is finished. The returned reference points into
// `events`.
const CheckOutcome& outcomeOf(const std::vector<CheckEvent>& events) {
    const auto* finished = events.back().get<CheckEvent::Finished>();
    EXPECT_NE(finished, nullptr);
    return finished->outcome;
}

// Shows these rules: push returns false after close or after a consumer gives up; pop hands out
// queued events before it reports the end; onCancel fires only when a consumer gives up on an open
// queue.
TEST(EventQueueTest, DeliversInOrderThenEndsWhenClosedAndCancelDropsTheRest) {
    EventQueue queue;
    int cancelled = 0;
    queue.onCancel([&] { ++cancelled; });
    ASSERT_TRUE(queue.push(CheckEvent::Started{}));
    ASSERT_TRUE(queue.push(CheckEvent::RulesFinished{}));
    queue.close();
    EXPECT_FALSE(queue.push(CheckEvent::Started{}));
    EXPECT_EQ(queue.pop()->name(), "started");
    EXPECT_EQ(queue.pop()->name(), "rules_finished");
    EXPECT_FALSE(queue.pop().has_value());
    queue.cancel();  // after the producer finished: not a consumer cancellation
    EXPECT_EQ(cancelled, 0);

    EventQueue open;
    open.onCancel([&] { ++cancelled; });
    open.push(CheckEvent::Started{});
    std::stop_source giveUp;
    giveUp.request_stop();
    // The token is already stopped, but the event queued earlier is still handed out first.
    EXPECT_EQ(open.pop(giveUp.get_token())->name(), "started");  // queued events come first
    EXPECT_FALSE(open.pop(giveUp.get_token()).has_value());      // then the consumer gives up
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(open.push(CheckEvent::Started{}));
}

// Two claims with papers plus the "missing" claim give three ruled events. Without a model there
// are two saves, one after the rules and one at the end.
TEST(CheckSessionTest, RulesModeRunWithHookedHealthSendsEventsInOrderAndWritesTwoSaves) {
    TempFolder folder("quorlat-session");
    const fs::path url = folder.path() / "paper.tex.quorlat-check.json";
    auto request = makeRequest(2, nullptr, url);
    request.health = healthInput();
    Recorder recorder;
    recorder.hook(request);
    std::atomic<int> healthCalls{0};
    // Replaces the real health check. It must be called exactly once, with the single reference
    // from healthInput.
    request.hooks.runHealth = [&](const ReferenceHealth::HealthInput& input, const HealthOptions&, std::stop_token) {
        ++healthCalls;
        EXPECT_EQ(input.references.size(), 1u);
        return hookedReport();
    };
    std::atomic<int> waited{0};
    request.hooks.onWaitingForHealth = [&] { ++waited; };

    std::vector<CheckEvent> events;
    {
        CheckSession session(std::move(request));
        events = drain(session);
    }
    const std::vector<std::string> expected{"started",        "ruled", "ruled", "ruled",
                                            "rules_finished", "saved", "saved", "finished"};
    EXPECT_EQ(namesOf(events, "health"), expected);
    EXPECT_EQ(recorder.namesWithout("health"), expected);  // the hook sees every event too
    const auto names = namesOf(events);
    EXPECT_EQ(std::count(names.begin(), names.end(), "health"), 1);
    EXPECT_EQ(names.front(), "started");
    EXPECT_EQ(names.back(), "finished");
    EXPECT_EQ(healthCalls, 1);
    // The run waited once for the health result before finishing.
    EXPECT_EQ(waited, 1);

    // The health event comes from its own thread, all others from the run's.
    {
        std::lock_guard lock(recorder.mutex);
        // The first recorded event is started, from the run thread, which must differ from the
        // test's own thread.
        const auto run = recorder.threads.front();
        EXPECT_NE(run, std::this_thread::get_id());
        for (std::size_t i = 0; i < recorder.names.size(); ++i) {
            if (recorder.names[i] == "health")
                EXPECT_NE(recorder.threads[i], run);
            else
                EXPECT_EQ(recorder.threads[i], run) << recorder.names[i];
        }
        ASSERT_EQ(recorder.trails.size(), 2u);
        // In the rules mode the trail saved after the rule stage is already complete.
        EXPECT_EQ(recorder.trails[0].run.complete, std::optional<bool>(true));
        EXPECT_FALSE(recorder.trails[0].health.has_value());  // not precomputed: only the final trail has it
        EXPECT_TRUE(recorder.trails[1].health.has_value());
    }

    const auto* started = events.front().get<CheckEvent::Started>();
    ASSERT_NE(started, nullptr);
    // Three claims: the two citing "a" and the "missing" one.
    EXPECT_EQ(started->claims, 3);
    EXPECT_EQ(started->mode, CheckMode::rules);
    EXPECT_EQ(started->reason, CheckPlan::Reason::noModel);
    for (const auto& e : events)
        if (const auto* saved = e.get<CheckEvent::Saved>()) {
            EXPECT_EQ(saved->url, url);
        }

    const auto& outcome = outcomeOf(events);
    EXPECT_TRUE(outcome.complete);
    EXPECT_FALSE(outcome.saveError.has_value());
    ASSERT_TRUE(outcome.health.has_value());
    EXPECT_EQ(outcome.health->undefinedKeys, std::vector<std::string>{"zz"});
    ASSERT_EQ(outcome.results.size(), 3u);
    const auto& missing = outcome.results[2];
    // The claim whose paper has no text gets unverifiable from engine "none" with confidence 1.0,
    // and no later stage can change that.
    EXPECT_EQ(missing.judgment.verdict, Verdict::unverifiable);
    EXPECT_EQ(missing.judgment.engine, "none");
    EXPECT_EQ(missing.judgment.confidence, 1.0);
    EXPECT_EQ(missing.stage, CheckResult::Stage::final);
    EXPECT_EQ(outcome.results[0].stage, CheckResult::Stage::final);
    EXPECT_EQ(outcome.results[0].judgment.engine, "rule");

    // The trail file beside the manuscript is the final trail.
    ASSERT_TRUE(fs::exists(url));
    const Trail written = Trail::decode(readFile(url));
    EXPECT_EQ(written.checks.size(), 3u);
    EXPECT_EQ(written.run.complete, std::optional<bool>(true));
    EXPECT_EQ(written.run.mode, "rules");
    EXPECT_EQ(written.run.id, "run-1");
    EXPECT_TRUE(written.health.has_value());
    EXPECT_EQ(written, outcome.trail);
    ASSERT_TRUE(written.manuscript.id.has_value());
    // No manuscriptID was set, so the session made one; 36 characters is the length of a
    // hyphenated UUID.
    EXPECT_EQ(written.manuscript.id->size(), 36u);  // a fresh UUID
}

// Answers every request with a 404 and counts them; no network.
struct NotFoundTransport : ReferenceHealth::HealthTransport {
    std::atomic<int> sent{0};
    ReferenceHealth::HealthResponse send(const ReferenceHealth::HealthRequest&, std::stop_token) override {
        ++sent;
        return ReferenceHealth::HealthResponse(404, {}, "");
    }
};

TEST(CheckSessionTest, WithoutAHookTheHealthTaskRunsTheRealCheck) {
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        auto transport = std::make_shared<NotFoundTransport>();
        auto request = makeRequest(1, nullptr, std::nullopt);
        request.health = healthInput();
        // A DOI gives the online checker something to look up. The transport's 404 then makes the
        // item notFound.
        request.health->references[0].doi = "10.5555/a.1";
        ReferenceHealth::ReferenceHealthChecker::Settings settings;
        // Zero intervals keep the checker's request pacing from slowing the test.
        settings.crossrefWorkInterval = settings.crossrefSearchInterval = settings.openAlexInterval =
            settings.doiOrgInterval = 0;
        // The first argument is asked whether the network may be used. Offline, the transport must
        // never be called.
        request.healthOptions = HealthOptions([online] { return online; }, transport, nullptr, settings);
        std::vector<CheckEvent> events;
        {
            CheckSession session(std::move(request));
            events = drain(session);
        }
        const auto& outcome = outcomeOf(events);
        ASSERT_TRUE(outcome.health.has_value());
        EXPECT_EQ(outcome.health->online, online);
        ASSERT_EQ(outcome.health->items.size(), 1u);
        if (online) {
            EXPECT_GT(transport->sent, 0);
            EXPECT_EQ(outcome.health->items[0].existence, ReferenceHealth::Existence::notFound);
            EXPECT_EQ(outcome.health->requests.crossrefWork, 1);
        } else {
            EXPECT_EQ(transport->sent, 0);
            EXPECT_EQ(outcome.health->stop, ReferenceHealth::StopReason::networkOff);
        }
        EXPECT_EQ(outcome.health->undefinedKeys, std::vector<std::string>{"zz"});
    }
}

// With zero claims the run sends only started, rules_finished and finished. Nothing is saved
// because there is no trail URL, the model is never called, and the outcome is still complete.
TEST(CheckSessionTest, ZeroClaimsStillCountSaveAndFinishComplete) {
    for (const bool withModel : {false, true}) {
        SCOPED_TRACE(withModel ? "model" : "rules");
        auto model = withModel ? std::make_shared<FakeModel>() : nullptr;
        Recorder recorder;
        auto request = makeEmptyRequest(model, std::nullopt);
        recorder.hook(request);
        std::vector<CheckEvent> events;
        {
            CheckSession session(std::move(request));
            events = drain(session);
        }
        EXPECT_EQ(namesOf(events), (std::vector<std::string>{"started", "rules_finished", "finished"}));
        EXPECT_EQ(events.front().get<CheckEvent::Started>()->claims, 0);
        const auto& counts = events[1].get<CheckEvent::RulesFinished>()->counts;
        EXPECT_EQ(counts.supported + counts.needsReview + counts.notFound + counts.unverifiable, 0);
        EXPECT_TRUE(outcomeOf(events).complete);
        // The request has no health input, so no health check runs.
        EXPECT_FALSE(outcomeOf(events).health.has_value());
        EXPECT_EQ(recorder.trails.size(), 2u);  // after the rules and at the end, without a file
        if (model) {
            EXPECT_EQ(model->calls, 0);
        }
    }
}

// Stops made from the onEvent hook at a chosen event: the run ends at the
// next claim, writes nothing, and still cancels and awaits its health run.
TEST(CheckSessionTest, StopBeforeOrDuringTheRuleStageLeavesNoFileAndAnIncompleteOutcome) {
    struct Case {
        const char* name;
        std::string stopAt;  // the event on which the hook calls stop()
        std::size_t ruled;
    };
    const std::vector<Case> cases{{"before the first claim", "started", 0}, {"after the first claim", "ruled", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("quorlat-session");
        const fs::path url = folder.path() / "paper.tex.quorlat-check.json";
        auto request = makeRequest(3, nullptr, url);
        request.health = healthInput();
        std::promise<CheckSession*> sessionReady;
        auto sessionFuture = sessionReady.get_future().share();
        std::atomic<bool> stopped{false};
        request.hooks.onEvent = [&, sessionFuture](const CheckEvent& e) {
            // exchange lets only the first matching event call stop, even though several ruled
            // events arrive.
            if (e.name() == c.stopAt && !stopped.exchange(true)) sessionFuture.get()->stop();
        };
        std::atomic<bool> healthSawStop{false};
        request.hooks.runHealth = [&](const ReferenceHealth::HealthInput&, const HealthOptions&, std::stop_token stop) {
            // The hook blocks until the run cancels it, so healthSawStop shows the stop reached
            // the health task.
            healthSawStop = waitForStop(stop);
            return hookedReport();
        };
        int trails = 0;
        request.hooks.onTrail = [&](const Trail&) { ++trails; };

        std::vector<CheckEvent> events;
        {
            CheckSession session(std::move(request));
            // Unblocks any onEvent call that is waiting for the session pointer.
            sessionReady.set_value(&session);
            events = drain(session);
        }
        const auto names = namesOf(events, "health");
        EXPECT_EQ(static_cast<std::size_t>(std::count(names.begin(), names.end(), "ruled")), c.ruled);
        EXPECT_EQ(std::count(names.begin(), names.end(), "rules_finished"), 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "saved"), 0);
        EXPECT_EQ(namesOf(events).back(), "finished");
        EXPECT_FALSE(fs::exists(url));
        // onTrail is called only for saves, and a stopped rule stage makes none.
        EXPECT_EQ(trails, 0);
        EXPECT_TRUE(healthSawStop);
        const auto& outcome = outcomeOf(events);
        EXPECT_FALSE(outcome.complete);
        EXPECT_EQ(outcome.results.size(), c.ruled);
        EXPECT_TRUE(outcome.health.has_value());  // the cancelled health run still reports
        EXPECT_EQ(outcome.trail.run.complete, std::optional<bool>(false));
    }
}

// The hook holds the run inside the first ruled event while the test gives up as a consumer.
// Giving up cancels the queue, which stops the run at its next claim, so exactly one ruled event
// is seen.
TEST(CheckSessionTest, ConsumerThatGivesUpStopsTheRunAtTheNextClaim) {
    auto request = makeRequest(3, nullptr, std::nullopt);
    request.health = healthInput();
    std::promise<void> gaveUp;
    auto gaveUpFuture = gaveUp.get_future().share();
    std::promise<void> firstRuled;
    std::mutex mutex;
    std::vector<std::string> seen;
    std::optional<CheckOutcome> finished;
    request.hooks.onEvent = [&, gaveUpFuture](const CheckEvent& e) {
        // Only the first claim's event blocks, and only until the test has given up.
        if (const auto* r = e.get<CheckEvent::Ruled>(); r && r->index == 0) {
            firstRuled.set_value();
            gaveUpFuture.wait();
        }
        std::lock_guard lock(mutex);
        seen.emplace_back(e.name());
        if (const auto* f = e.get<CheckEvent::Finished>()) finished = f->outcome;
    };
    std::atomic<bool> healthSawStop{false};
    request.hooks.runHealth = [&](const ReferenceHealth::HealthInput&, const HealthOptions&, std::stop_token stop) {
        healthSawStop = waitForStop(stop);
        return hookedReport();
    };

    {
        CheckSession session(std::move(request));
        std::stop_source consumer;
        auto first = session.nextEvent(consumer.get_token());
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->name(), "started");
        firstRuled.get_future().wait();  // the run is inside its first claim's event
        consumer.request_stop();
        // The consumer's token is stopped, so nextEvent returns nullopt at once instead of the
        // ruled event the hook is still holding.
        EXPECT_FALSE(session.nextEvent(consumer.get_token()).has_value());
        gaveUp.set_value();
        // Once the stream has ended it stays ended, even without a stopped token.
        EXPECT_FALSE(session.nextEvent().has_value());  // the stream stays ended
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "ruled"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "rules_finished"), 0);
    ASSERT_TRUE(finished.has_value());  // the hook still hears the end
    EXPECT_FALSE(finished->complete);
    EXPECT_TRUE(healthSawStop);
}

// The judge blocks on its first call until it sees a stop. Destroying the session then stops the
// run and waits for it to end, and the outcome is saved as an incomplete model trail.
TEST(CheckSessionTest, DroppingTheSessionMidModelStageCancelsTheJudgeAndSavesAnIncompleteTrail) {
    TempFolder folder("quorlat-session");
    const fs::path url = folder.path() / "paper.tex.quorlat-check.json";
    auto model = std::make_shared<FakeModel>();
    model->blockFirstCall = true;
    auto inJudge = model->inFirstCall.get_future();
    auto request = makeRequest(3, model, url);
    std::mutex mutex;
    std::optional<CheckOutcome> finished;
    request.hooks.onEvent = [&](const CheckEvent& e) {
        std::lock_guard lock(mutex);
        if (const auto* f = e.get<CheckEvent::Finished>()) finished = f->outcome;
    };

    auto session = std::make_unique<CheckSession>(std::move(request));
    // The first judge call starts only after the rule stage, so the session is destroyed in the
    // middle of the model stage.
    ASSERT_EQ(inJudge.wait_for(10s), std::future_status::ready);
    session.reset();  // returns once the run has ended

    EXPECT_TRUE(model->sawStop);
    EXPECT_EQ(model->calls, 1);
    std::lock_guard lock(mutex);
    ASSERT_TRUE(finished.has_value());
    EXPECT_FALSE(finished->complete);
    // The claim in progress is finished; the later claims keep their rule results.
    ASSERT_EQ(finished->results.size(), 4u);
    EXPECT_EQ(finished->results[0].judgment.engine, "fake");
    EXPECT_EQ(finished->results[1].stage, CheckResult::Stage::rules);
    EXPECT_EQ(finished->results[2].stage, CheckResult::Stage::rules);
    const Trail written = Trail::decode(readFile(url));
    EXPECT_EQ(written.run.complete, std::optional<bool>(false));
    EXPECT_EQ(written.run.mode, "model");
}

// Each list counts the judged events before each save. saveEvery 10 with 25 claims saves after the
// rules (0), after 10, after 20 and at the end (25). Both 0 and -1 save after every judgment, so 3
// claims give 0, 1, 2, 3 and then the final 3.
TEST(CheckSessionTest, ModelStageSavesEverySaveEveryJudgmentsAndSkipsClaimsWithoutPapers) {
    struct Case {
        int claims;
        std::int64_t saveEvery;
        std::vector<int> judgedBeforeEachSave;  // judged events before each saved one
    };
    const std::vector<Case> cases{
        {25, 10, {0, 10, 20, 25}},
        {3, 0, {0, 1, 2, 3, 3}},
        {2, -1, {0, 1, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("saveEvery " + std::to_string(c.saveEvery));
        TempFolder folder("quorlat-session");
        auto model = std::make_shared<FakeModel>();
        auto texts = std::make_shared<CountingProvider>();
        auto request = makeRequest(c.claims, model, folder.path() / "paper.tex.quorlat-check.json", texts);
        request.saveEvery = c.saveEvery;
        Recorder recorder;
        recorder.hook(request);
        std::vector<CheckEvent> events;
        {
            CheckSession session(std::move(request));
            events = drain(session);
        }
        std::vector<int> before;
        int judged = 0;
        for (const auto& e : events) {
            if (const auto* j = e.get<CheckEvent::Judged>()) {
                EXPECT_FALSE(j->reused);
                EXPECT_LT(j->index, c.claims);  // the claim without papers is never judged
                ++judged;
            }
            if (e.is<CheckEvent::Saved>()) before.push_back(judged);
        }
        EXPECT_EQ(before, c.judgedBeforeEachSave);
        EXPECT_EQ(model->calls, c.claims);
        // Both the rule stage and the model stage use paper "a", but it is fetched only once.
        EXPECT_EQ(texts->calls("a"), 1);  // each paper is fetched once per run
        {
            std::lock_guard lock(recorder.mutex);
            ASSERT_FALSE(recorder.trails.empty());
            // The first save happens before the model stage, so it is still incomplete.
            EXPECT_EQ(recorder.trails.front().run.complete,
                      std::optional<bool>(false));  // the first save of a model run
            EXPECT_EQ(recorder.trails.back().run.complete, std::optional<bool>(true));
        }
        const auto& outcome = outcomeOf(events);
        EXPECT_TRUE(outcome.complete);
        EXPECT_EQ(outcome.mode, CheckMode::model);
        // The last claim cites the paper without text, so it keeps engine "none" and is never
        // judged.
        EXPECT_EQ(outcome.results.back().judgment.engine, "none");
        EXPECT_EQ(outcome.results.front().judgment.engine, "fake");
    }
}

TEST(CheckSessionTest, ModelAnswersAreReusedOnlyForTheSameInputModelAndPrompt) {
    // A first run makes the previous trail.
    auto first = std::make_shared<FakeModel>();
    std::optional<Trail> previous;
    {
        CheckSession session(makeRequest(2, first, std::nullopt));
        // outcome() is read without draining the events. The trail it holds becomes the previous
        // run "run-1" for the cases below.
        auto outcome = session.outcome();
        ASSERT_TRUE(outcome.has_value());
        previous = outcome->trail;
    }
    // The first run had no previous trail, so no judge call received an answer.
    for (const auto& handed : first->handed) EXPECT_FALSE(handed.has_value());

    struct Case {
        const char* name;
        std::string model;
        std::string prompt;
        std::string textSuffix;  // changes the claims' input hashes
        bool reused;
    };
    // A previous answer is reused only when the model, the prompt and the claim's input hash all
    // match. Changing any one of them makes the judge answer afresh.
    const std::vector<Case> cases{
        {"same input, model and prompt", "fake-7b", "p1", "", true},
        {"other model", "fake-13b", "p1", "", false},
        {"other prompt", "fake-7b", "p2", "", false},
        {"other input", "fake-7b", "p1", " (revised)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<FakeModel>();
        model->model = c.model;
        model->prompt = c.prompt;
        auto request = makeRequest(2, model, std::nullopt);
        // Appending a suffix changes the claim text, and FakeModel's hash is keyed on that text.
        for (auto& claim : request.manuscript.claims) claim.text += c.textSuffix;
        request.previous = previous;
        request.runID = "run-2";
        std::vector<CheckEvent> events;
        {
            CheckSession session(std::move(request));
            events = drain(session);
        }
        int judged = 0;
        for (const auto& e : events) {
            if (const auto* j = e.get<CheckEvent::Judged>()) {
                ++judged;
                EXPECT_EQ(j->reused, c.reused);
                // A reused result names the run it came from, here the first run's "run-1".
                EXPECT_EQ(j->result.reusedFrom, c.reused ? std::optional<std::string>("run-1") : std::nullopt);
            }
        }
        EXPECT_EQ(judged, 2);
        ASSERT_EQ(model->handed.size(), 2u);
        // The judge is still called once per claim even when an answer is reused; the previous
        // answer arrives as its argument.
        for (const auto& handed : model->handed) EXPECT_EQ(handed.has_value(), c.reused);
        // The previous trail's manuscript id is kept.
        EXPECT_EQ(outcomeOf(events).trail.manuscript.id, previous->manuscript.id);
    }
}

TEST(CheckSessionTest, AFailedSaveIsReportedAndTheRunGoesOn) {
    TempFolder folder("quorlat-session");
    // The parent folder is never created, so both saves fail.
    const fs::path url = folder.path() / "no-such-folder" / "paper.tex.quorlat-check.json";
    auto request = makeRequest(1, nullptr, url);
    request.manuscriptID = "M-1";
    int trails = 0;
    request.hooks.onTrail = [&](const Trail&) { ++trails; };
    std::vector<CheckEvent> events;
    {
        CheckSession session(std::move(request));
        events = drain(session);
    }
    // Both save attempts fail and each is reported as save_failed, but the run still finishes
    // complete.
    EXPECT_EQ(namesOf(events), (std::vector<std::string>{"started", "ruled", "ruled", "rules_finished", "save_failed",
                                                         "save_failed", "finished"}));
    for (const auto& e : events)
        if (const auto* failed = e.get<CheckEvent::SaveFailed>()) {
            EXPECT_EQ(failed->url, url);
            EXPECT_FALSE(failed->reason.empty());
        }
    const auto& outcome = outcomeOf(events);
    EXPECT_TRUE(outcome.complete);
    ASSERT_TRUE(outcome.saveError.has_value());
    EXPECT_FALSE(outcome.saveError->empty());
    // The request's own manuscriptID is used in the trail.
    EXPECT_EQ(outcome.trail.manuscript.id, std::optional<std::string>("M-1"));
    // onTrail fires for each save attempt, including the ones that failed.
    EXPECT_EQ(trails, 2);
    EXPECT_FALSE(fs::exists(url));
}

// With a precomputed report the health event comes right after started, runHealth is never called,
// and the run does not wait for health.
TEST(CheckSessionTest, PrecomputedHealthIsTheSecondEventAndStartsNoHealthRun) {
    auto request = makeRequest(1, nullptr, std::nullopt);
    request.health = healthInput();
    request.precomputedHealth = hookedReport();
    std::atomic<int> healthCalls{0};
    std::atomic<int> waited{0};
    request.hooks.runHealth = [&](const ReferenceHealth::HealthInput&, const HealthOptions&, std::stop_token) {
        ++healthCalls;
        return ReferenceHealth::HealthReport{};
    };
    request.hooks.onWaitingForHealth = [&] { ++waited; };
    std::vector<CheckEvent> events;
    {
        CheckSession session(std::move(request));
        events = drain(session);
    }
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1].name(), "health");
    EXPECT_EQ(healthCalls, 0);
    EXPECT_EQ(waited, 0);
    EXPECT_TRUE(outcomeOf(events).trail.health.has_value());
}

// The default health options allow no network, so the single item reports networkOff, while the
// offline undefined-key check still finds "zz".
TEST(CheckSessionTest, WithoutAHealthHookTheOfflineChecksAreReported) {
    auto request = makeRequest(1, nullptr, std::nullopt);
    request.health = healthInput();
    CheckSession session(std::move(request));
    const auto outcome = session.outcome();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->health.has_value());
    EXPECT_FALSE(outcome->health->online);
    EXPECT_EQ(outcome->health->undefinedKeys, std::vector<std::string>{"zz"});
    ASSERT_EQ(outcome->health->items.size(), 1u);
    EXPECT_EQ(outcome->health->items[0].reason, ReferenceHealth::StopReason::networkOff);
}

// An onEvent hook that throws does not stop events reaching the queue, and a runHealth hook that
// throws still leaves a health report built from the offline checks.
TEST(CheckSessionTest, HooksThatThrowDoNotEndTheRun) {
    auto request = makeRequest(1, nullptr, std::nullopt);
    request.health = healthInput();
    request.hooks.onEvent = [](const CheckEvent&) { throw std::runtime_error("caller broke"); };
    request.hooks.runHealth = [](const ReferenceHealth::HealthInput&, const HealthOptions&,
                                 std::stop_token) -> ReferenceHealth::HealthReport {
        throw std::runtime_error("health broke");
    };
    std::vector<CheckEvent> events;
    {
        CheckSession session(std::move(request));
        events = drain(session);
    }
    EXPECT_EQ(namesOf(events, "health"),
              (std::vector<std::string>{"started", "ruled", "ruled", "rules_finished", "finished"}));
    const auto& outcome = outcomeOf(events);
    EXPECT_TRUE(outcome.complete);
    ASSERT_TRUE(outcome.health.has_value());  // the checks that need no network still ran
    EXPECT_EQ(outcome.health->undefinedKeys, std::vector<std::string>{"zz"});
}

// 60 claims over 24 papers. Claim c cites paper (c*7)%24, and every fifth claim also cites
// (c*11+3)%24: claim 0 cites paper0 and paper3, claim 5 cites paper11 and paper10. Claim 17 also
// cites an unknown key. The session's parallel results must equal a sequential Checker's results,
// claim by claim.
TEST(CheckSessionTest, PapersReadAheadInParallelGiveTheResultsOfOneReadAfterAnother) {
    // 24 papers with distinct texts; claims cite one or two of them, some
    // twice across the manuscript, one an unknown key.
    auto texts = std::make_shared<CountingProvider>();
    std::vector<Reference> references;
    Manuscript manuscript;
    manuscript.format = Manuscript::Format::latex;
    manuscript.mainFile = "paper.tex";
    manuscript.files = {"paper.tex"};
    for (int p = 0; p < 24; ++p) {
        const std::string key = "paper" + std::to_string(p);
        // Each paper's first sentence gives its own temperature, 100+p. Claims use 100 + c%30, so
        // only some claims match the paper they cite.
        texts->texts[key] = paperText({"Sample " + std::to_string(p) + " melts at " + std::to_string(100 + p) +
                                           " degrees under normal pressure in the lab.",
                                       "Ice number " + std::to_string(p) + " is studied in this paper."});
        Reference r;
        r.key = key;
        references.push_back(r);
    }
    std::int64_t index = 0;
    for (int c = 0; c < 60; ++c) {
        std::vector<std::string> keys{"paper" + std::to_string((c * 7) % 24)};
        if (c % 5 == 0) keys.push_back("paper" + std::to_string((c * 11 + 3) % 24));
        if (c == 17) keys.push_back("unknown");
        manuscript.claims.push_back(claimCiting(
            "Sample " + std::to_string((c * 7) % 24) + " melts at " + std::to_string(100 + c % 30) + " degrees.", keys,
            index++));
    }
    const LibraryIndex library(references, {});
    const Checker sequential(library, texts, std::make_shared<RuleJudge>(RuleJudge::standard()), 5, std::nullopt,
                             false);
    const auto expected = sequential.check(manuscript);
    // The sequential check fetches each paper exactly once, so any later fetch comes from the
    // session.
    for (const auto& reference : references) ASSERT_EQ(texts->calls(reference.key), 1);

    CheckRequest request{.manuscript = manuscript,
                         .library = library,
                         .texts = texts,
                         .runID = "run-1",
                         .toolVersion = "1.0.0",
                         .libraryType = "bibtex",
                         .engine = "local"};
    CheckSession session(std::move(request));
    const auto outcome = session.outcome();
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->results.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(outcome->results[i].claim, expected[i].claim) << i;
        EXPECT_EQ(outcome->results[i].references, expected[i].references) << i;
        EXPECT_EQ(outcome->results[i].candidates, expected[i].candidates) << i;
        // Judgments are compared through their JSON form.
        EXPECT_EQ(toJSON(outcome->results[i].judgment), toJSON(expected[i].judgment)) << i;
    }
    // Each paper was asked once more, by the run's read-ahead only.
    for (const auto& reference : references) EXPECT_EQ(texts->calls(reference.key), 2) << reference.key;
}

// A stop while the pool's reads are under way: every worker holds one paper
// at a gate and the driver waits for the first; after the stop no paper is
// begun, and the run ends once the reads under way return.
TEST(CheckSessionTest, AStopDuringTheParallelReadStartsNoFurtherPaper) {
    class GatedProvider : public PaperTextProvider {
    public:
        std::optional<PaperText> text(const Reference& reference) override {
            std::unique_lock guard(mutex_);
            // The read is counted before it waits, so waitForHeld sees the reads held at the gate.
            ++started_;
            changed_.notify_all();
            // Blocks until open() is called; no read returns before then.
            changed_.wait(guard, [&] { return open_; });
            return paperText({"The paper " + reference.key + " reports that water boils at 100 degrees."});
        }
        // Waits (at most ten seconds) until `n` reads are held at the gate.
        bool waitForHeld(int n) {
            std::unique_lock guard(mutex_);
            return changed_.wait_for(guard, 10s, [&] { return started_ >= n; });
        }
        void open() {
            std::lock_guard guard(mutex_);
            open_ = true;
            changed_.notify_all();
        }
        int started() {
            std::lock_guard guard(mutex_);
            return started_;
        }

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        int started_ = 0;
        bool open_ = false;
    };

    const int papers = 64;
    auto texts = std::make_shared<GatedProvider>();
    std::vector<Reference> references;
    Manuscript manuscript;
    manuscript.format = Manuscript::Format::latex;
    manuscript.mainFile = "paper.tex";
    manuscript.files = {"paper.tex"};
    for (int p = 0; p < papers; ++p) {
        Reference r;
        r.key = "paper" + std::to_string(p);
        references.push_back(r);
        manuscript.claims.push_back(
            claimCiting("Water boils at 100 degrees, says paper " + std::to_string(p) + ".", {r.key}, p));
    }
    CheckRequest request{.manuscript = std::move(manuscript),
                         .library = LibraryIndex(references, {}),
                         .texts = texts,
                         .runID = "run-1",
                         .toolVersion = "1.0.0",
                         .libraryType = "bibtex",
                         .engine = "local"};
    CheckSession session(std::move(request));
    // Each worker begins one paper and waits (the window lets every worker
    // begin one); the driver waits for the first paper, or reads it itself
    // when it asked before any worker began it.
    const int workers = static_cast<int>(ReadAhead::defaultThreads());
    // Each read-ahead worker holds one paper. The driver may also be holding one that it read
    // itself, so between workers and workers+1 reads have begun.
    ASSERT_TRUE(texts->waitForHeld(workers));
    // Gives a read started by mistake time to show up in started() before the count is taken.
    std::this_thread::sleep_for(20ms);  // lets a wrongly started extra read show
    const int beforeStop = texts->started();
    EXPECT_GE(beforeStop, workers);
    EXPECT_LE(beforeStop, workers + 1);
    session.stop();
    // The gate opens only after the stop, so any read that begins from here on would raise
    // started() above beforeStop.
    texts->open();
    const auto outcome = session.outcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->complete);
    // The run ended early, so some claims have no result.
    EXPECT_LT(outcome->results.size(), static_cast<std::size_t>(papers));
    EXPECT_EQ(texts->started(), beforeStop);
}

}  // namespace
}  // namespace CheckCore
