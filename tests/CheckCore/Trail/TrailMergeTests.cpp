// Merging two trails of one manuscript: the later dated decision wins,
// reworded pending claims take the other trail's decision, checks only in
// the other trail are added under free ids, and nothing of the user's work
// is dropped.

#include <gtest/gtest.h>

#include "CheckCore/Trail/ClaimRevision.h"
#include "CheckCore/Trail/Trail.h"
#include "QuorlatSupport/Json.h"
#include "tests/CheckCore/Trail/TrailTesting.h"

using namespace CheckCore;
using Status = Trail::UserDecision::Status;

namespace {

Trail::Check check(std::string id, std::string text, std::vector<std::string> keys, Status status = Status::pending,
                   std::optional<std::string> date = std::nullopt, std::string note = "") {
    Trail::Check c = TrailTesting::minimalCheck(std::move(id), Trail::inputHash(text, keys));
    c.claimText = std::move(text);
    c.citeKey = keys.empty() ? "" : keys.front();
    if (keys.size() >= 2) c.citeKeys = keys;
    c.userDecision.status = status;
    c.userDecision.note = std::move(note);
    c.userDecision.date = std::move(date);
    return c;
}

Trail trailOf(std::vector<Trail::Check> checks, std::vector<Trail::Check> retired = {}) {
    Trail t = TrailTesting::minimalTrail();
    t.checks = std::move(checks);
    t.retiredChecks = std::move(retired);
    return t;
}

std::vector<std::string> ids(const std::vector<Trail::Check>& checks) {
    std::vector<std::string> out;
    for (const auto& c : checks) out.push_back(c.id);
    return out;
}

const std::string claim = "Dropout reduces overfitting in deep networks";
const std::string reworded = "Dropout reduces overfitting in deep neural networks";
const std::string other = "Batch normalisation speeds up the training of deep networks";

}  // namespace

// The decision of the other trail replaces the kept one only when it is dated
// strictly later; what does not read as a date counts as no date.
TEST(TrailMerge, TheLaterDatedDecisionWins) {
    struct Case {
        std::optional<std::string> kept, incoming;
        bool replaced;
    };
    const Case cases[] = {
        {"2024-04-30T23:00:00Z", "2024-05-01", true},   // a full date is midnight UTC
        {"2024-05-01T00:00:00Z", "2024-05-01", false},  // the same instant: the kept one stays
        {"2024-05-01", "2024-05-01T00:00:00Z", false},  // likewise the other way round
        {"2024-05-01T09:30:00Z", "2024-05-01T09:30:00.250Z", true},
        {"2024-05-01T09:30:00.25Z", "2024-05-01T09:30:00.1Z", false},
        {"2024-05-01T09:30:00.09Z", "2024-05-01T09:30:00.1Z", true},
        {"2024-05-01T09:30:00Z", "2024-05-01T11:00:00+02:00", false},  // 09:00 UTC
        {"2024-05-01T09:30:00Z", "2024-05-01T05:00:00-05:00", true},   // 10:00 UTC
        {"2024-05-01T09:30:00Z", std::nullopt, false},
        {"2024-05-01T09:30:00Z", "", false},
        {"2024-05-01T09:30:00Z", "yesterday", false},
        {"2024-05-01T09:30:00Z", "2024-13-01", false},            // no thirteenth month
        {"2024-05-01T09:30:00Z", "2024-02-30T10:00:00Z", false},  // no 30 February
        {"2024-05-01T09:30:00Z", "2024-05-01 10:00:00Z", false},  // a space for "T"
        {"2024-05-01T09:30:00Z", "2024-05-01T10:00:00", false},   // no time zone
        {std::nullopt, "1999-01-01", true},
        {"", "1999-01-01", true},
        {"not a date", "1999-01-01T00:00:00Z", true},
        {std::nullopt, std::nullopt, false},
        {"garbage", "more garbage", false},
        // Beyond the clock's range (after 2262, before 1677): at its edge,
        // never wrapped round to another date.
        {"2024-05-01T09:30:00Z", "9999-12-31T23:59:59Z", true},
        {"9999-12-31T23:59:59Z", "2024-05-01T09:30:00Z", false},
        {"9999-12-31T23:59:59Z", "9999-12-31", false},  // both at the edge: the kept one stays
        {"0001-01-01", "2024-05-01T09:30:00Z", true},
        {"2024-05-01T09:30:00Z", "0001-01-01T00:00:00Z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept.value_or("<none>") + " <- " + c.incoming.value_or("<none>"));
        const Trail kept = trailOf({check("c001", claim, {"k1"}, Status::accepted, c.kept, "kept")});
        // Status plays no part: a later pending decision replaces an accepted one.
        const Trail incoming = trailOf({check("c001", claim, {"k1"}, Status::pending, c.incoming, "incoming")});
        const Trail merged = kept.merged(incoming);
        ASSERT_EQ(merged.checks.size(), 1u);
        EXPECT_EQ(merged.checks[0].userDecision.note, c.replaced ? "incoming" : "kept");
        EXPECT_EQ(merged.checks[0].userDecision.isNewer(kept.checks[0].userDecision), c.replaced);
    }
}

// An undated decision holding the user's work is not lost to an untouched
// pending one; against a decision of the user's it never wins.
TEST(TrailMerge, AnUndatedDecisionReplacesOnlyAnUntouchedOne) {
    const Trail untouched = trailOf({check("c001", claim, {"k1"})});
    const Trail undated = trailOf({check("c001", claim, {"k1"}, Status::accepted, std::nullopt, "fine")});
    EXPECT_EQ(untouched.merged(undated).checks[0].userDecision, undated.checks[0].userDecision);
    EXPECT_EQ(undated.merged(untouched).checks[0].userDecision, undated.checks[0].userDecision);
    const Trail noted = trailOf({check("c001", claim, {"k1"}, Status::pending, std::nullopt, "look again")});
    EXPECT_EQ(noted.merged(undated).checks[0].userDecision, noted.checks[0].userDecision);
}

// The whole decision comes over (note, date, carried-over record, passage,
// members of unknown keys); nothing else of the kept check changes.
TEST(TrailMerge, AReplacedDecisionComesOverWhole) {
    Trail::Check mine = TrailTesting::fullCheck();
    Trail::Check theirs = mine;
    theirs.id = "c077";
    theirs.verdict = Verdict::notFound;
    theirs.userDecision.status = Status::rejected;
    theirs.userDecision.note = "wrong table";
    theirs.userDecision.date = "2024-06-01";
    theirs.userDecision.carriedOver.reset();
    theirs.userDecision.evidence = Trail::Evidence{7, "a passage", std::nullopt, std::nullopt};
    theirs.userDecision.unknownKeys["reviewer"] = QuorlatSupport::jsonText("ana");
    const Trail merged = trailOf({mine}).merged(trailOf({theirs}));
    ASSERT_EQ(merged.checks.size(), 1u);
    Trail::Check expected = mine;
    expected.userDecision = theirs.userDecision;
    EXPECT_EQ(merged.checks[0], expected);
}

// A trail merged with itself comes back byte for byte: the hand-written
// golden trail, and one with retired checks and repeated claims.
TEST(TrailMerge, MergingATrailWithItselfChangesNothing) {
    const std::string golden = TrailTesting::fixture("full.quorlat-check.json");
    const Trail fromFile = Trail::decode(golden);
    EXPECT_EQ(fromFile.merged(fromFile).encoded(), golden);

    Trail t = TrailTesting::fullTrail();
    t.checks.push_back(check("c003", claim, {"k1"}, Status::accepted, "2024-05-01", "first"));
    t.checks.push_back(check("c004", claim, {"k1"}, Status::rejected, "2024-05-02", "second"));
    t.checks.push_back(check("", reworded, {"k1"}));
    t.retiredChecks.push_back(check("c009", other, {"k2"}, Status::accepted, std::nullopt, "kept aside"));
    t.unknownKeys["comment"] = QuorlatSupport::jsonText("the user's own");
    const Trail merged = t.merged(t);
    EXPECT_EQ(merged, t);
    EXPECT_EQ(merged.encoded(), t.encoded());
}

TEST(TrailMerge, ChecksOnlyInTheOtherTrailAreAddedUnderFreeIds) {
    const Trail kept = trailOf({check("c004", claim, {"k1"}), check("c009", other, {"k2"})},
                               {check("c010", "An old retired claim about learning rates", {"k5"}, Status::accepted)});
    const Trail incoming = trailOf({
        check("c004", "Weight decay helps generalisation a great deal", {"k3"}),  // taken: becomes c013
        check("c012", "Larger batches need larger learning rates", {"k4"}),       // free: kept
        check("", "Early stopping is a form of regularisation", {"k6"}),          // empty: c014
        check("c010", "Label smoothing calibrates the network", {"k7"}),          // a retired id: c015
        check("x7", "Mixup improves robustness to corrupted labels", {"k8"}),     // free, not a number
        check("c009", other, {"k2"}),                                             // paired: not added
    });
    const Trail merged = kept.merged(incoming);
    EXPECT_EQ(ids(merged.checks), (std::vector<std::string>{"c004", "c009", "c013", "c012", "c014", "c015", "x7"}));
    EXPECT_EQ(merged.checks[2].claimText, "Weight decay helps generalisation a great deal");
    EXPECT_EQ(merged.checks[5].claimText, "Label smoothing calibrates the network");
}

TEST(TrailMerge, RepeatedClaimsPairFirstWithFirstAndTheRestIsAdded) {
    const Trail kept = trailOf({check("c001", claim, {"k1"})});
    const Trail incoming = trailOf({check("c001", claim, {"k1"}, Status::accepted, "2024-05-01", "one"),
                                    check("c002", claim, {"k1"}, Status::rejected, "2024-05-02", "two")});
    const Trail merged = kept.merged(incoming);
    ASSERT_EQ(ids(merged.checks), (std::vector<std::string>{"c001", "c002"}));
    EXPECT_EQ(merged.checks[0].userDecision.note, "one");
    EXPECT_EQ(merged.checks[1].userDecision.note, "two");
}

// Decisions follow reworded claims only from a decided check of the other
// trail to a pending check of the kept one.
TEST(TrailMerge, RewordedClaimsCarryDecisionsOnlyFromDecidedToPending) {
    struct Case {
        const char* name;
        Status kept, incoming;
        bool carried;
    };
    const Case cases[] = {
        {"pending takes accepted", Status::pending, Status::accepted, true},
        {"pending takes rejected", Status::pending, Status::rejected, true},
        {"a decided check is never a target", Status::accepted, Status::rejected, false},
        {"a pending check is never a source", Status::pending, Status::pending, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Trail kept = trailOf({check("c001", reworded, {"k1"}, c.kept, "2024-01-01", "mine")});
        const Trail incoming = trailOf({check("c001", claim, {"k1"}, c.incoming, "2024-05-01", "theirs")});
        const Trail merged = kept.merged(incoming);
        // The check it came from is added too, under a free id.
        ASSERT_EQ(ids(merged.checks), (std::vector<std::string>{"c001", "c002"}));
        EXPECT_EQ(merged.checks[1].claimText, claim);
        const auto& d = merged.checks[0].userDecision;
        EXPECT_EQ(merged.checks[0].claimText, reworded);
        if (c.carried) {
            EXPECT_EQ(d.status, c.incoming);
            EXPECT_EQ(d.note, "theirs");
            EXPECT_EQ(d.date, "2024-05-01");
            ASSERT_TRUE(d.carriedOver);
            EXPECT_EQ(d.carriedOver->fromClaimHash, incoming.checks[0].claimHash);
            EXPECT_EQ(d.carriedOver->fromText, claim);
            EXPECT_DOUBLE_EQ(d.carriedOver->similarity, *ClaimRevision::similarity(claim, reworded));
        } else {
            EXPECT_EQ(d, kept.checks[0].userDecision);
        }
    }
}

TEST(TrailMerge, RetiredChecksOfBothTrailsAreKept) {
    const Trail::Check mineAside =
        check("c005", "Pruning keeps accuracy at half the weights", {"k5"}, Status::rejected, "2024-03-01", "mine");
    const Trail::Check theirsAside =
        check("c001", "Distillation keeps most of the teacher's accuracy", {"k6"}, Status::accepted, "2024-04-01");
    const Trail kept = trailOf({check("c001", claim, {"k1"})}, {mineAside});
    const Trail incoming = trailOf({}, {mineAside, theirsAside});
    const Trail merged = kept.merged(incoming);
    EXPECT_EQ(ids(merged.checks), (std::vector<std::string>{"c001"}));
    // The shared one once; the other trail's own one under a free id.
    ASSERT_EQ(ids(merged.retiredChecks), (std::vector<std::string>{"c005", "c006"}));
    EXPECT_EQ(merged.retiredChecks[1].userDecision, theirsAside.userDecision);

    // A claim that came back takes a later decision kept aside in the other
    // trail, which is then not kept twice.
    const Trail back = trailOf({check("c001", theirsAside.claimText, {"k6"})});
    const Trail mergedBack = back.merged(incoming);
    EXPECT_EQ(mergedBack.checks[0].userDecision, theirsAside.userDecision);
    EXPECT_EQ(mergedBack.retiredChecks, std::vector<Trail::Check>{mineAside});
}

TEST(TrailMerge, IdentifierAndHealthComeFromTheOtherTrailWhenMissing) {
    const Trail full = TrailTesting::fullTrail();
    Trail bare = trailOf({});
    bare.run.id = "run-9";
    const Trail merged = bare.merged(full);
    EXPECT_EQ(merged.manuscript.id, full.manuscript.id);
    EXPECT_EQ(merged.health, full.health);
    EXPECT_EQ(merged.run.id, "run-9");  // the header stays the kept trail's
    EXPECT_EQ(merged.manuscript.file, "paper.tex");

    // Both with a section: references the kept run did not check take the
    // other section's result; the kept trail's own identifier stays.
    Trail kept = full;
    kept.manuscript.id = "KEPT-1";
    Trail::Health health = *full.health;
    health.items[0].existence = "not_checked";
    health.items[0].checkedIn.reset();
    health.items[0].findings.clear();
    kept.health = health;
    const Trail completed = kept.merged(full);
    EXPECT_EQ(completed.manuscript.id, "KEPT-1");
    EXPECT_EQ(completed.health, health.keepingChecked(*full.health));
    EXPECT_EQ(completed.health->items[0], full.health->items[0]);
}
