// The request gate on virtual time: pacing, repeats of rate-limited and
// failed requests, limits, stops and cancellation.
#include <gtest/gtest.h>

#include <thread>

#include "QuorlatSupport/Cancellation.h"
#include "ReferenceHealth/Online/RequestGate.h"
#include "VirtualTime.h"

namespace ReferenceHealthTest {
namespace {

using Lane = RequestGate::Lane;
using F = GateError::Failure;

HealthRequest request(HealthService service = HealthService::crossref, std::string url = "https://x.org/works") {
    return HealthRequest{std::move(url), {{"Accept", "application/json"}}, service};
}

struct Fixture {
    VirtualTime time;
    ScriptedTransport transport{time};
    bool allowed = true;
    RequestGate gate;
    const HealthTime start = time.now;

    explicit Fixture(RequestGate::Settings settings = {})
        : gate(
              std::move(settings), transport, [this] { return allowed; }, time.sleeper(), time.clock()) {}

    // The status of the answer, or the refusal.
    std::variant<int, GateError> send(Lane lane = Lane::crossrefWork, HealthService service = HealthService::crossref) {
        try {
            return gate.send(request(service), lane).status;
        } catch (const GateRefusal& refusal) {
            return refusal.error();
        }
    }
};

HealthTime at(const Fixture& f, double seconds) { return addingSeconds(f.start, seconds); }

// One call of send with a scripted series of exchanges.
struct CallCase {
    const char* name;
    std::vector<Step> script;
    std::variant<int, GateError::Failure> outcome;
    std::vector<double> sleeps;
    std::size_t sends;
    std::optional<double> stoppedFor;  // rate-limited until start + this
    std::int64_t retries = 2;
    std::int64_t maxRequests = 1000;
};

std::string httpDate(HealthTime time) {
    std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

TEST(RequestGate, OneCallFollowsItsScript) {
    const HealthTime start = VirtualTime{}.now;
    const std::vector<CallCase> cases = {
        {"three 429 without Retry-After stop the service for 60 s",
         {Step::answer(429), Step::answer(429), Step::answer(429)},
         F::rateLimited,
         {1, 2},
         3,
         3 + 60.0},
        {"a Retry-After above the longest wait is not waited for",
         {Step::answer(429, {{"Retry-After", "120"}})},
         F::rateLimited,
         {},
         1,
         120.0},
        {"a short Retry-After in seconds is waited for",
         {Step::answer(429, {{"retry-after", " 3 "}}), Step::answer(200)},
         200,
         {3},
         2,
         {}},
        {"a Retry-After as an HTTP date is waited for until then",
         {Step::answer(429, {{"Retry-After", httpDate(addingSeconds(start, 7))}}), Step::answer(200)},
         200,
         {7},
         2,
         {}},
        {"a Retry-After date in the past means at once (then the lane gap)",
         {Step::answer(429, {{"Retry-After", httpDate(addingSeconds(start, -30))}}), Step::answer(200)},
         200,
         {0, 0.2},
         2,
         {}},
        {"an unreadable Retry-After falls back to the back-off",
         {Step::answer(429, {{"Retry-After", "soon"}}), Step::answer(429, {{"Retry-After", "nan"}}), Step::answer(200)},
         200,
         {1, 2},
         3,
         {}},
        {"a huge Retry-After stops the service for a day at most",
         {Step::answer(429, {{"Retry-After", "1e300"}})},
         F::rateLimited,
         {},
         1,
         86400.0},
        {"a Retry-After date past the clock's range stops the service for a day",
         {Step::answer(429, {{"Retry-After", "Fri, 31 Dec 9999 23:59:59 GMT"}})},
         F::rateLimited,
         {},
         1,
         86400.0},
        {"two 503 and then an answer", {Step::answer(503), Step::answer(503), Step::answer(200)}, 200, {1, 2}, 3, {}},
        {"three 503: the last one is the answer",
         {Step::answer(503), Step::answer(500), Step::answer(503)},
         503,
         {1, 2},
         3,
         {}},
        {"429 and 503 share one count of repeats",
         {Step::answer(503), Step::answer(429), Step::answer(503)},
         503,
         {1, 2},
         3,
         {}},
        {"one transport failure is repeated after the lane gap",
         {Step::failure(), Step::answer(200)},
         200,
         {0.2},
         2,
         {}},
        {"two transport failures: the service is down",
         {Step::failure(), Step::failure()},
         F::serviceDown,
         {0.2},
         2,
         {}},
        {"404 and other answers are returned as they are", {Step::answer(404)}, 404, {}, 1, {}},
        {"the request limit also stops repeats",
         {Step::answer(429), Step::answer(429), Step::answer(429), Step::answer(200)},
         F::requestLimit,
         {1, 2, 4},
         3,
         {},
         5,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestGate::Settings settings;
        settings.retries = c.retries;
        settings.maxRequests = c.maxRequests;
        Fixture f(settings);
        f.transport.script.assign(c.script.begin(), c.script.end());
        auto outcome = f.send();
        if (std::holds_alternative<int>(c.outcome)) {
            ASSERT_TRUE(std::holds_alternative<int>(outcome));
            EXPECT_EQ(std::get<int>(outcome), std::get<int>(c.outcome));
        } else {
            ASSERT_TRUE(std::holds_alternative<GateError>(outcome));
            EXPECT_EQ(std::get<GateError>(outcome).failure, std::get<F>(c.outcome));
        }
        EXPECT_EQ(f.time.sleeps, c.sleeps);
        EXPECT_EQ(f.transport.sent.size(), c.sends);
        EXPECT_EQ(f.gate.sent(), static_cast<std::int64_t>(c.sends));
        auto stopped = f.gate.stopped();
        if (c.stoppedFor) {
            ASSERT_EQ(stopped.count(HealthService::crossref), 1u);
            EXPECT_EQ(stopped.at(HealthService::crossref), GateError::rateLimited(at(f, *c.stoppedFor)));
            EXPECT_EQ(f.gate.retryAfter(), at(f, *c.stoppedFor));
        } else {
            EXPECT_TRUE(stopped.empty());
        }
    }
}

TEST(RequestGate, AStoppedServiceRefusesAtOnceOnAllItsLanes) {
    Fixture f;
    f.transport.script = {Step::answer(429, {{"Retry-After", "120"}})};
    ASSERT_TRUE(std::holds_alternative<GateError>(f.send(Lane::crossrefWork)));
    const GateError stored = GateError::rateLimited(at(f, 120));
    f.allowed = false;  // the stored refusal comes before the permission test
    EXPECT_EQ(std::get<GateError>(f.send(Lane::crossrefList)), stored);
    EXPECT_EQ(std::get<GateError>(f.send(Lane::crossrefWork)), stored);
    EXPECT_EQ(f.transport.sent.size(), 1u);
    // Other services go on (once the network may be used again).
    EXPECT_EQ(std::get<GateError>(f.send(Lane::openAlex, HealthService::openAlex)), GateError::networkOff());
    f.allowed = true;
    EXPECT_EQ(std::get<int>(f.send(Lane::openAlex, HealthService::openAlex)), 200);
    EXPECT_EQ(f.transport.sent.size(), 2u);
    EXPECT_EQ(stored.stopReason(), StopReason::rateLimited);
}

TEST(RequestGate, NetworkOffSendsNothing) {
    Fixture f;
    f.allowed = false;
    EXPECT_EQ(std::get<GateError>(f.send()), GateError::networkOff());
    EXPECT_TRUE(f.transport.sent.empty());
    EXPECT_EQ(f.gate.sent(), 0);
}

TEST(RequestGate, AServiceDownIsTriedAgainButThreeFailedCallsInARowStopIt) {
    Fixture f;
    auto failedCall = [&] {
        f.transport.script = {Step::failure(), Step::failure()};
        return std::get<GateError>(f.send(Lane::doiOrg, HealthService::doiOrg));
    };
    EXPECT_EQ(failedCall(), GateError::serviceDown(HealthService::doiOrg));
    EXPECT_EQ(failedCall(), GateError::serviceDown(HealthService::doiOrg));
    // An answer in between starts the count again.
    EXPECT_EQ(std::get<int>(f.send(Lane::doiOrg, HealthService::doiOrg)), 200);
    EXPECT_EQ(failedCall(), GateError::serviceDown(HealthService::doiOrg));
    EXPECT_EQ(failedCall(), GateError::serviceDown(HealthService::doiOrg));
    EXPECT_TRUE(f.gate.stopped().empty());
    EXPECT_EQ(failedCall(), GateError::serviceDown(HealthService::doiOrg));
    ASSERT_EQ(f.gate.stopped().count(HealthService::doiOrg), 1u);
    EXPECT_EQ(f.gate.stopped().at(HealthService::doiOrg).stopReason(), StopReason::serviceError);

    const std::size_t before = f.transport.sent.size();
    EXPECT_EQ(std::get<GateError>(f.send(Lane::doiOrg, HealthService::doiOrg)),
              GateError::serviceDown(HealthService::doiOrg));
    EXPECT_EQ(f.transport.sent.size(), before);
    // A stop for a failing service gives no retry date.
    EXPECT_FALSE(f.gate.retryAfter());
}

TEST(RequestGate, ServerErrorsAfterTheirRepeatsCountAsFailedCalls) {
    Fixture f;
    for (int call = 0; call < 3; ++call) {
        f.transport.script = {Step::answer(502), Step::answer(502), Step::answer(502)};
        EXPECT_EQ(std::get<int>(f.send(Lane::openAlex, HealthService::openAlex)), 502);
    }
    EXPECT_EQ(std::get<GateError>(f.send(Lane::openAlex, HealthService::openAlex)),
              GateError::serviceDown(HealthService::openAlex));
    EXPECT_EQ(f.transport.sent.size(), 9u);
}

TEST(RequestGate, PacesEachLaneByItsOwnGap) {
    Fixture f;
    f.send(Lane::crossrefList);
    f.send(Lane::crossrefWork);  // another lane: no wait
    f.send(Lane::crossrefList);  // waits out the list gap of 1 s
    f.send(Lane::openAlex, HealthService::openAlex);
    f.send(Lane::openAlex, HealthService::openAlex);
    ASSERT_EQ(f.transport.sent.size(), 5u);
    EXPECT_EQ(f.transport.sent[1].at, f.start);
    EXPECT_EQ(f.transport.sent[2].at, at(f, 1.0));
    EXPECT_NEAR(f.time.sleeps.back(), 0.12, 1e-9);
}

TEST(RequestGate, RateLimitHeadersOnlySlowTheirOwnCrossrefLane) {
    Fixture f;
    auto limited = [](const char* limit, const char* interval) {
        return Step::answer(200, {{"X-Rate-Limit-Limit", limit}, {"X-Rate-Limit-Interval", interval}});
    };
    f.transport.script = {limited("50", "1s")};
    f.send(Lane::crossrefWork);
    EXPECT_DOUBLE_EQ(f.gate.intervals().at(Lane::crossrefWork), 0.2);

    f.transport.script = {limited("2", "1s")};
    f.send(Lane::crossrefWork);
    EXPECT_DOUBLE_EQ(f.gate.intervals().at(Lane::crossrefWork), 0.5);
    EXPECT_DOUBLE_EQ(f.gate.intervals().at(Lane::crossrefList), 1.0);

    // Values that cannot be a gap change nothing; a smaller gap never speeds up.
    for (auto [limit, interval] : std::vector<std::pair<const char*, const char*>>{
             {"-1", "1s"}, {"0", "1s"}, {"inf", "1s"}, {"nan", "1s"}, {"4", "0s"}, {"4", "-3s"}, {"100", "1s"}}) {
        f.transport.script = {limited(limit, interval)};
        f.send(Lane::crossrefWork);
    }
    EXPECT_DOUBLE_EQ(f.gate.intervals().at(Lane::crossrefWork), 0.5);
    // Other services ignore the headers.
    f.transport.script = {limited("1", "10s")};
    f.send(Lane::openAlex, HealthService::openAlex);
    EXPECT_DOUBLE_EQ(f.gate.intervals().at(Lane::openAlex), 0.12);
    EXPECT_TRUE(f.gate.stopped().empty());
}

TEST(RequestGate, AnAnnouncedGapBeyondTheLongestWaitStopsTheServiceInsteadOfStalling) {
    Fixture f;
    f.transport.script = {Step::answer(200, {{"x-rate-limit-limit", "1"}, {"x-rate-limit-interval", "3600s"}})};
    // The answer that carried the headers is still returned.
    EXPECT_EQ(std::get<int>(f.send(Lane::crossrefList)), 200);
    EXPECT_DOUBLE_EQ(f.gate.intervals().at(Lane::crossrefList), 1.0);
    const GateError stop = GateError::rateLimited(at(f, 3600));
    EXPECT_EQ(f.gate.stopped().at(HealthService::crossref), stop);
    EXPECT_EQ(std::get<GateError>(f.send(Lane::crossrefWork)), stop);
    EXPECT_EQ(f.transport.sent.size(), 1u);
    EXPECT_TRUE(f.time.sleeps.empty());

    // A gap just above the longest wait stops for at least 60 s.
    Fixture g;
    g.transport.script = {Step::answer(429, {{"x-rate-limit-limit", "1"}, {"x-rate-limit-interval", "16"}})};
    EXPECT_EQ(std::get<GateError>(g.send(Lane::crossrefWork)), GateError::rateLimited(at(g, 60)));
    EXPECT_EQ(g.transport.sent.size(), 1u);
}

TEST(RequestGate, TheLaneNotTheRequestDecidesTheService) {
    Fixture f;
    f.transport.script = {Step::answer(429, {{"Retry-After", "99"}})};
    f.send(Lane::crossrefList, HealthService::openAlex);
    EXPECT_EQ(f.gate.stopped().count(HealthService::crossref), 1u);
    EXPECT_EQ(f.gate.stopped().count(HealthService::openAlex), 0u);
}

TEST(RequestGate, CancellationDuringAPacingWaitSendsNothingMore) {
    VirtualTime time;
    ScriptedTransport transport(time);
    std::stop_source source;
    std::vector<double> sleeps;
    RequestGate gate(
        {}, transport, [] { return true; },
        [&](double seconds, std::stop_token) {
            sleeps.push_back(seconds);
            source.request_stop();  // cancelled while asleep; the wait ends early
        },
        time.clock());
    gate.send(request(), Lane::crossrefList, source.get_token());
    try {
        gate.send(request(), Lane::crossrefList, source.get_token());
        FAIL() << "a cancelled send went on";
    } catch (const GateRefusal& refusal) {
        EXPECT_EQ(refusal.error(), GateError::cancelled());
    }
    EXPECT_EQ(sleeps, std::vector<double>{1.0});
    EXPECT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(gate.sent(), 1);
}

TEST(RequestGate, CancellationWakesTheRealWaitAtOnce) {
    VirtualTime time;
    ScriptedTransport transport(time);
    RequestGate::Settings settings;
    settings.intervals[Lane::doiOrg] = 3600;  // a wait no test could sit out
    RequestGate gate(
        settings, transport, [] { return true; }, cancellableSleep, systemNow);
    gate.send(request(HealthService::doiOrg), Lane::doiOrg);
    std::stop_source source;
    std::optional<GateError> refusal;
    std::thread waiting([&] {
        try {
            gate.send(request(HealthService::doiOrg), Lane::doiOrg, source.get_token());
        } catch (const GateRefusal& r) {
            refusal = r.error();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    source.request_stop();
    waiting.join();
    EXPECT_EQ(refusal, GateError::cancelled());
    EXPECT_EQ(transport.sent.size(), 1u);
}

TEST(RequestGate, ATransportCancelledMidwayIsACancellationNotAFailure) {
    VirtualTime time;
    std::stop_source source;
    struct Cancelling : HealthTransport {
        std::stop_source* source;
        int sends = 0;
        HealthResponse send(const HealthRequest&, std::stop_token) override {
            ++sends;
            source->request_stop();
            throw QuorlatSupport::Cancelled();
        }
    } transport;
    transport.source = &source;
    RequestGate gate(
        {}, transport, [] { return true; }, time.sleeper(), time.clock());
    try {
        gate.send(request(), Lane::crossrefWork, source.get_token());
        FAIL();
    } catch (const GateRefusal& refusal) {
        EXPECT_EQ(refusal.error(), GateError::cancelled());
    }
    EXPECT_EQ(transport.sends, 1);
    EXPECT_TRUE(gate.stopped().empty());
}

TEST(RequestGate, RetryAfterReading) {
    const HealthTime now = VirtualTime{}.now;
    struct Case {
        std::optional<std::string> value;
        std::optional<double> wait;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"2.5", 2.5},
        {"  10\t", 10.0},
        {"-4", 0.0},
        {"Wed, 01 May 2024 12:00:30 GMT", 30.0},
        {"Wed, 01 May 2024 11:00:00 GMT", 0.0},
        {"Wed, 01 May 2024 13:00:00 +0100", 0.0},
        {"Wed, 01 May 2024 12:01:00 UTC", 60.0},
        {"Wed, 31 Feb 2024 12:00:30 GMT", std::nullopt},
        // Before the clock's range: at its edge, never wrapped round.
        {"Mon, 01 Jan 0001 00:00:00 GMT", 0.0},
        {"Wed, 01 May 2024 12:00:30 PST", std::nullopt},
        {"30 seconds", std::nullopt},
        {"inf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        std::map<std::string, std::string> headers;
        if (c.value) headers["Retry-After"] = *c.value;
        EXPECT_EQ(RequestGate::retryAfter(HealthResponse(429, headers, ""), now), c.wait);
    }
    // After the clock's range: the clock's last instant, over two hundred
    // years on (never a short wait wrapped round from it).
    const auto far =
        RequestGate::retryAfter(HealthResponse(429, {{"Retry-After", "Fri, 31 Dec 9999 23:59:59 GMT"}}, ""), now);
    ASSERT_TRUE(far);
    EXPECT_GT(*far, 200 * 365.0 * 86400);
}

TEST(RequestGate, AFailingWaitOnlyEndsEarly) {
    VirtualTime time;
    ScriptedTransport transport(time);
    transport.script = {Step::answer(503), Step::answer(200)};
    int waits = 0;
    RequestGate gate(
        {}, transport, [] { return true; },
        [&](double, std::stop_token) {
            ++waits;
            throw std::runtime_error("no timer");
        },
        time.clock());
    EXPECT_EQ(gate.send(request(), Lane::crossrefWork).status, 200);
    EXPECT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(waits, 2);  // the back-off, then the lane gap (the clock stood still)
}

TEST(RequestGate, CountsAreKeptForTheRun) {
    Fixture f;
    f.gate.updateCounts([](RequestCounts& c) {
        c.crossrefWork += 2;
        c.openAlexCostUSD += 0.0001;
    });
    EXPECT_EQ(f.gate.counts().crossrefWork, 2);
    EXPECT_DOUBLE_EQ(f.gate.counts().openAlexCostUSD, 0.0001);
}

}  // namespace
}  // namespace ReferenceHealthTest
