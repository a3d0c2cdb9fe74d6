// The run gate in front of the own-key client: each request reserves its
// worst case and is refused when that passes the cap; the reservation is
// settled with the reply's price, and at the worst case when the price is
// unknown or the failure may already have been billed.

#include <gtest/gtest.h>

#include <functional>

#include "CheckCore/Judges/AnthropicMessages.h"
#include "CheckCore/Judges/OwnKeyRunGate.h"
#include "QuorlatSupport/Cancellation.h"

using namespace CheckCore;

namespace {

class StepTransport : public OwnKeyTransport {
public:
    std::function<OwnKeyReply()> step;
    int sends = 0;
    OwnKeyReply send(const std::string&, std::stop_token) override {
        ++sends;
        return step();
    }
};

OwnKeyReply replyBy(std::optional<std::string> model, OwnKeyUsage usage, bool cached = false) {
    OwnKeyReply r;
    r.stop = OwnKeyReply::Stop::answered;
    r.model = std::move(model);
    r.usage = usage;
    r.fromCache = cached;
    return r;
}

struct Gate {
    std::shared_ptr<StepTransport> base = std::make_shared<StepTransport>();
    std::shared_ptr<OwnKeyBudget> budget;
    std::shared_ptr<OwnKeyLedger> ledger = std::make_shared<OwnKeyLedger>();
    std::vector<OwnKeyRunGate::Event> events;
    OwnKeyRunGate gate;

    Gate(double cap, double worst)
        : budget(std::make_shared<OwnKeyBudget>(cap)),
          gate(base, std::make_shared<AnthropicMessages>(), budget, {{OwnKeyBody::hash("body"), worst}}, ledger,
               [this](const OwnKeyRunGate::Event& e) { events.push_back(e); }) {}
};

}  // namespace

TEST(OwnKeyRunGate, SettlesWhatWasSpent) {
    const OwnKeyUsage usage{1000, 100, 0, 0};
    const double price = OwnKeyPricing::forModel("claude-opus-5")->usd(usage);
    using Outcome = OwnKeyRunGate::Event::Outcome;
    struct Case {
        const char* name;
        std::function<OwnKeyReply()> step;
        double spent;  // -1: the worst case
        Outcome outcome;
        bool throws;
    } cases[] = {
        {"priced by the model that answered", [&] { return replyBy("claude-opus-5", usage); }, price, Outcome::priced,
         false},
        {"from stored answers", [&] { return replyBy("claude-opus-5", usage, true); }, 0, Outcome::fromCache, false},
        {"unknown model", [&] { return replyBy("someone-else", usage); }, -1, Outcome::unpriced, false},
        {"error status", []() -> OwnKeyReply { throw OwnKeyError::http(529, "overloaded_error", "busy"); }, 0,
         Outcome::httpError, true},
        {"network failure", []() -> OwnKeyReply { throw OwnKeyError::network("timed out"); }, -1,
         Outcome::uncertainFailure, true},
        {"unreadable reply", []() -> OwnKeyReply { throw OwnKeyError::malformedResponse(); }, -1,
         Outcome::uncertainFailure, true},
        {"cancelled", []() -> OwnKeyReply { throw QuorlatSupport::Cancelled(); }, -1, Outcome::cancelled, true},
    };
    for (const Case& c : cases) {
        Gate g(1.0, 0.3);
        g.base->step = c.step;
        if (c.throws)
            EXPECT_ANY_THROW(g.gate.send("body", {})) << c.name;
        else
            EXPECT_NO_THROW(g.gate.send("body", {})) << c.name;
        const double spent = c.spent < 0 ? 0.3 : c.spent;
        EXPECT_DOUBLE_EQ(g.budget->spentUSD(), spent) << c.name;
        EXPECT_DOUBLE_EQ(g.budget->reservedUSD(), 0) << c.name;
        ASSERT_EQ(g.events.size(), 2u) << c.name;
        EXPECT_EQ(g.events[0].kind, OwnKeyRunGate::Event::Kind::reserved) << c.name;
        EXPECT_DOUBLE_EQ(g.events[0].reserved, 0.3) << c.name;
        EXPECT_EQ(g.events[1].kind, OwnKeyRunGate::Event::Kind::settled) << c.name;
        EXPECT_EQ(g.events[1].outcome, c.outcome) << c.name;
        EXPECT_DOUBLE_EQ(g.events[1].spent, spent) << c.name;
    }
}

TEST(OwnKeyRunGate, RefusesWhatPassesTheCap) {
    Gate g(0.5, 0.3);
    g.base->step = [] { return replyBy(std::nullopt, {}); };  // the dialect's own model: priced 0
    EXPECT_NO_THROW(g.gate.send("body", {}));
    EXPECT_NO_THROW(g.gate.send("body", {}));              // 0 spent so far, 0.3 fits again
    g.base->step = [] { return replyBy("unknown", {}); };  // booked at 0.3
    EXPECT_NO_THROW(g.gate.send("body", {}));
    EXPECT_THROW(g.gate.send("body", {}), OwnKeyCapReached);  // 0.3 + 0.3 > 0.5
    EXPECT_EQ(g.base->sends, 3);
    EXPECT_EQ(g.ledger->totals().skippedByCap, 1);
    EXPECT_EQ(g.events.back().kind, OwnKeyRunGate::Event::Kind::refused);

    // A body no quote planned is priced from its text, with 16000 output
    // tokens at the dearest of the model and its fallbacks.
    const AnthropicMessages dialect;
    const auto worst = OwnKeyRunGate::unplannedWorstCase("x", dialect);
    ASSERT_TRUE(worst);
    EXPECT_GT(*worst, 16000 * 25.0 / 1e6);
    Gate tight(*worst - 1e-9, 0);
    EXPECT_THROW(tight.gate.send("unplanned", {}), OwnKeyCapReached);
    EXPECT_EQ(tight.base->sends, 0);
}
