/*
 * Exercises RunTrail, which turns a run's CheckResults into a Trail. assemble builds the trail in
 * memory. save also passes it to the onTrail hook and, when the request has a trailURL, writes the
 * file and returns a Saved or SaveFailed event. Most tests build the two-claim request from
 * request() and results(), then require RunTrail's output to equal
 * Trail::fromResults(...).carryingOver(previous) followed by UserDecisions::applyTo. Checks
 * prepared ahead, or paired with the previous trail at construction, must therefore match a trail
 * built from scratch. UserDecisions date ordering and concurrent recording, and TrailLocks' one
 * lock per normalised path, are covered at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CheckCore/Session/RunTrail.h"
#include "CheckCore/Session/TrailLocks.h"
#include "CheckCore/Session/UserDecisions.h"
#include "QuorlatSupport/Json.h"
#include "SessionTesting.h"
#include "tests/Support/TempFolder.h"

namespace CheckCore {
namespace {

namespace fs = std::filesystem;

using SessionTesting::readFile;
using TestSupport::TempFolder;

// Builds a final-stage result for one claim that cites one work in paper.tex, with a fixed
// confidence and engine, and a JudgeMethod whose two optional members are empty.
CheckResult result(std::int64_t index, std::string text, std::string key, Verdict verdict) {
    CheckResult r;
    r.claim.index = index;
    r.claim.text = std::move(text);
    // Copies from r.claim.text, not from text, because text has already been moved from.
    r.claim.sourceText = r.claim.text;
    CitedWork work;
    work.key = std::move(key);
    r.claim.works = {work};
    r.claim.location.file = "paper.tex";
    r.judgment.verdict = verdict;
    r.judgment.confidence = 0.7;
    r.judgment.engine = "rule";
    r.judgment.method = JudgeMethod{3, std::nullopt, std::nullopt};
    r.stage = CheckResult::Stage::final;
    return r;
}

// Two results whose claim indexes are 1 and 2 and whose verdicts differ, so the checks can be told
// apart by id and verdict.
std::vector<CheckResult> results() {
    return {result(1, "Water boils at 100 degrees at sea level.", "smith2020", Verdict::supported),
            result(2, "Ice melts at 0 degrees under normal pressure.", "doe2019", Verdict::needsReview)};
}

// The manuscript's claims come from a fresh results() call, so they compare equal to the results
// later passed to assemble or save. A nullopt trailURL means save writes no file.
CheckRequest request(std::optional<fs::path> trailURL, std::vector<std::string> files = {"paper.tex"}) {
    Manuscript manuscript;
    manuscript.format = Manuscript::Format::latex;
    manuscript.mainFile = "paper.tex";
    manuscript.files = std::move(files);
    for (const auto& r : results()) manuscript.claims.push_back(r.claim);
    // runID "run-2" is what later shows up as run.id, as judgedIn on each check and as the health
    // section's checkedIn.
    return CheckRequest{.manuscript = std::move(manuscript),
                        .trailURL = std::move(trailURL),
                        .runID = "run-2",
                        .toolVersion = "1.2.3",
                        .libraryType = "bibtex",
                        .engine = "local"};
}

// The date is a free optional string, so tests can pass absent, empty or unparseable dates as well
// as real timestamps.
Trail::UserDecision decision(Trail::UserDecision::Status status, std::optional<std::string> date,
                             std::string note = {}) {
    Trail::UserDecision d;
    d.status = status;
    d.date = std::move(date);
    d.note = std::move(note);
    return d;
}

TEST(RunTrail, AssemblesTheRunRecordAndChecksFromTheResults) {
    // Runs once with each value, so run.complete is shown to follow the argument of assemble and
    // not some fixed setting.
    for (const bool complete : {true, false}) {
        auto req = request(std::nullopt);
        // With CheckMode::model the run's mode is spelled "model", and judgedBy copies the
        // JudgeMethod given to the constructor.
        RunTrail trail(req, "MS-1", CheckMode::model, JudgeMethod{3, "m", "p"});
        const auto t = trail.assemble(results(), std::nullopt, complete);
        EXPECT_EQ(t.run.id, "run-2");
        EXPECT_EQ(t.run.toolVersion, "1.2.3");
        EXPECT_EQ(t.run.engine, "local");
        EXPECT_EQ(t.run.mode, "model");
        EXPECT_EQ(t.run.complete, complete);
        EXPECT_EQ(t.run.judgedBy, (JudgeMethod{3, "m", "p"}));
        EXPECT_EQ(t.manuscript.id, "MS-1");
        EXPECT_EQ(t.manuscript.file, "paper.tex");
        EXPECT_EQ(t.manuscript.format, "latex");
        EXPECT_EQ(t.library.type, "bibtex");
        ASSERT_EQ(t.checks.size(), 2U);
        // Check ids are "c" plus three digits. Here the results with claim indexes 1 and 2 get
        // c001 and c002.
        EXPECT_EQ(t.checks[0].id, "c001");
        EXPECT_EQ(t.checks[1].id, "c002");
        EXPECT_EQ(t.checks[1].verdict, Verdict::needsReview);
        EXPECT_EQ(t.checks[0].judgedIn, "run-2");
        // No report was passed to assemble, so the trail has no health section.
        EXPECT_FALSE(t.health.has_value());
    }
}

// A one-file manuscript leaves files unset. With two files, the list is copied in its given order.
TEST(RunTrail, ListsManuscriptFilesOnlyWhenThereAreSeveral) {
    const std::pair<std::vector<std::string>, bool> cases[] = {{{"paper.tex"}, false},
                                                               {{"paper.tex", "intro.tex"}, true}};
    for (const auto& [files, listed] : cases) {
        auto req = request(std::nullopt, files);
        RunTrail trail(req, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
        const auto t = trail.assemble(results(), std::nullopt, true);
        EXPECT_EQ(t.manuscript.files.has_value(), listed);
        if (listed) {
            EXPECT_EQ(*t.manuscript.files, files);
        }
    }
}

// req.health supplies the reference inputs, but the section appears only when assemble also
// receives a report. It then equals TrailHealth::fromReport over that report and those references,
// stamped with the run id.
TEST(RunTrail, HealthSectionComesFromTheReportWithTheRunAsCheckedIn) {
    auto req = request(std::nullopt);
    ReferenceHealth::HealthInput input;
    ReferenceHealth::ReferenceItem item;
    item.key = "smith2020";
    item.doi = "10.1000/x";
    input.references = {item};
    req.health = input;
    ReferenceHealth::HealthReport report;
    ReferenceHealth::ItemHealth health;
    health.key = "smith2020";
    health.existence = ReferenceHealth::Existence::notFound;
    report.items = {health};

    RunTrail trail(req, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
    // Without a report, a health input on the request is not enough to produce a section.
    EXPECT_FALSE(trail.assemble(results(), std::nullopt, true).health.has_value());
    const auto t = trail.assemble(results(), report, true);
    ASSERT_TRUE(t.health.has_value());
    EXPECT_EQ(t.health->checkedIn, "run-2");
    EXPECT_EQ(*t.health, TrailHealth::fromReport(report, input.references, "run-2"));
}

// With no trailURL, save returns no event, yet the onTrail hook still receives every trail it
// builds.
TEST(RunTrail, WithoutTrailURLOffersEveryTrailAndWritesNothing) {
    auto req = request(std::nullopt);
    std::vector<Trail> offered;
    req.hooks.onTrail = [&](const Trail& t) { offered.push_back(t); };
    RunTrail trail(req, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
    // A save's trail is the run's own until the next save: compared at once.
    const auto first = trail.save(results(), std::nullopt, true);
    // Nothing was written, so there is neither a Saved nor a SaveFailed event.
    EXPECT_FALSE(first.event.has_value());
    ASSERT_EQ(offered.size(), 1U);
    EXPECT_EQ(offered[0], first.trail);
    const auto second = trail.save(results(), std::nullopt, false);
    EXPECT_FALSE(second.event.has_value());
    ASSERT_EQ(offered.size(), 2U);
    EXPECT_EQ(offered[1], second.trail);
    EXPECT_NE(offered[0], offered[1]);  // "complete" differs
}

// The file is decoded and compared with the returned trail. This shows the file holds exactly that
// trail, and movedAside stays empty because nothing was at the path beforehand.
TEST(RunTrail, WritesTheTrailAndReportsSaved) {
    TempFolder folder("quorlat-session");
    const auto url = folder.path() / "paper.tex.quorlat-check.json";
    auto req = request(url);
    RunTrail trail(req, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
    const auto save = trail.save(results(), std::nullopt, true);
    ASSERT_TRUE(save.event.has_value());
    const auto* saved = save.event->get<CheckEvent::Saved>();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->url, url);
    EXPECT_FALSE(saved->movedAside.has_value());
    EXPECT_EQ(Trail::decode(readFile(url)), save.trail);
}

// The parent folder "missing" does not exist, so the write fails. The failure comes back as a
// SaveFailed event with the path and a non-empty reason, not as an exception.
TEST(RunTrail, FailedWriteIsReportedAndTheRunCanGoOn) {
    TempFolder folder("quorlat-session");
    const auto url = folder.path() / "missing" / "paper.tex.quorlat-check.json";
    auto req = request(url);
    int offered = 0;
    req.hooks.onTrail = [&](const Trail&) { ++offered; };
    RunTrail trail(req, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
    const auto save = trail.save(results(), std::nullopt, true);
    ASSERT_TRUE(save.event.has_value());
    const auto* failed = save.event->get<CheckEvent::SaveFailed>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->url, url);
    EXPECT_FALSE(failed->reason.empty());
    // The hook fires even though the write failed.
    EXPECT_EQ(offered, 1);
    EXPECT_FALSE(fs::exists(url));

    // The next save point tries again and succeeds once the folder exists.
    fs::create_directories(url.parent_path());
    // A failed save leaves no state that blocks later saves; the next call simply writes again.
    const auto retry = trail.save(results(), std::nullopt, true);
    ASSERT_TRUE(retry.event.has_value());
    EXPECT_TRUE(retry.event->is<CheckEvent::Saved>());
}

// A file already at the trail's path that does not decode as a trail is renamed elsewhere with its
// bytes intact, and the new trail takes its place.
TEST(RunTrail, UnreadableFileAtTheTrailsPlaceIsMovedAsideNotOverwritten) {
    TempFolder folder("quorlat-session");
    const auto url = folder.path() / "paper.tex.quorlat-check.json";
    const std::string userBytes = "{ this is not a trail, but it is the user's file";
    // These bytes cannot decode as a trail, which is what triggers the move aside.
    std::ofstream(url, std::ios::binary) << userBytes;

    auto req = request(url);
    RunTrail trail(req, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
    const auto first = trail.save(results(), std::nullopt, true);
    ASSERT_TRUE(first.event.has_value());
    const auto* saved = first.event->get<CheckEvent::Saved>();
    ASSERT_NE(saved, nullptr);
    ASSERT_TRUE(saved->movedAside.has_value());
    EXPECT_EQ(readFile(*saved->movedAside), userBytes);
    EXPECT_EQ(Trail::decode(readFile(url)), first.trail);

    // Later saves of the run replace the run's own file without moving it.
    const auto second = trail.save(results(), std::nullopt, false);
    ASSERT_TRUE(second.event && second.event->is<CheckEvent::Saved>());
    // The path now holds this run's own trail, so the later save overwrites it and moves nothing
    // aside.
    EXPECT_FALSE(second.event->get<CheckEvent::Saved>()->movedAside.has_value());
}

// The previous trail, "run-1", carries a decision on each claim. The decision store then records
// one dated later than the carried decision and one dated earlier, keyed by claim hash. Only the
// later one replaces the carried decision, and a decision recorded after construction still
// reaches the next assemble. So the shared store is consulted at each assemble, not only when the
// RunTrail is built.
TEST(RunTrail, CarriesEarlierDecisionsAndAppliesTheUsersNewerOnes) {
    using S = Trail::UserDecision::Status;
    // The previous run's trail, with decisions on both claims.
    auto earlierRequest = request(std::nullopt);
    RunTrail earlierRun(earlierRequest, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
    Trail previous = earlierRun.assemble(results(), std::nullopt, true);
    previous.run.id = "run-1";
    previous.checks[0].userDecision = decision(S::accepted, "2024-05-01T10:00:00Z", "checked the table");
    previous.checks[1].userDecision = decision(S::accepted, "2024-05-01T10:00:00Z", "fine");
    // unknownKeys holds members that the decision type does not model. The test checks that they
    // survive when a newer decision replaces the carried one.
    previous.checks[0].userDecision.unknownKeys["Note"] = QuorlatSupport::jsonText("Verified on p.3");  // hand-edited
    // UserDecisions is keyed by claimHash, so these hashes address the same claims in the new run.
    const auto hash0 = previous.checks[0].claimHash;
    const auto hash1 = previous.checks[1].claimHash;

    auto req = request(std::nullopt);
    req.previous = previous;
    req.decisions = std::make_shared<UserDecisions>();
    // Newer than the carried decision: wins. Older: the carried one stays.
    req.decisions->record(hash0, decision(S::rejected, "2024-06-01", "wrong table"));
    req.decisions->record(hash1, decision(S::rejected, "2024-04-01T00:00:00Z", "stale"));

    RunTrail trail(req, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
    auto t = trail.assemble(results(), std::nullopt, true);
    ASSERT_EQ(t.checks.size(), 2U);
    // The user's newer decision wins; the member it does not know stays.
    auto newer = decision(S::rejected, "2024-06-01", "wrong table");
    newer.unknownKeys["Note"] = QuorlatSupport::jsonText("Verified on p.3");
    EXPECT_EQ(t.checks[0].userDecision, newer);
    EXPECT_EQ(t.checks[1].userDecision.note, "fine");

    // A decision made during the run reaches the next trail.
    req.decisions->record(hash1, decision(S::rejected, "2024-07-01T08:00:00.5Z", "looked again"));
    t = trail.assemble(results(), std::nullopt, false);
    EXPECT_EQ(t.checks[1].userDecision.note, "looked again");
}

// The previous trail renames check 1 to "c007", so the comparison also covers whatever id
// carryingOver gives a paired check. Each case feeds assemble results that differ from the
// request's claims: some dropped, reordered, reworded, or citing another work.
TEST(RunTrail, CarryOverPairedAtTheStartHoldsForResultsThatDifferFromTheClaims) {
    using S = Trail::UserDecision::Status;
    auto earlierRequest = request(std::nullopt);
    RunTrail earlierRun(earlierRequest, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
    Trail previous = earlierRun.assemble(results(), std::nullopt, true);
    previous.run.id = "run-1";
    previous.checks[0].userDecision = decision(S::accepted, "2024-05-01T10:00:00Z", "checked");
    previous.checks[1].userDecision = decision(S::rejected, "2024-05-01T10:00:00Z", "wrong");
    previous.checks[1].id = "c007";

    // The run pairs the request's claims with the previous trail when it
    // starts; its saves must still carry over as a pairing from scratch.
    std::vector<CheckResult> stopped = results();
    stopped.pop_back();
    // Reversed order; pairing must not depend on position.
    std::vector<CheckResult> swapped{results()[1], results()[0]};
    std::vector<CheckResult> reworded = results();
    reworded[1].claim.text = "Ice melts at 0 degrees under normal air pressure.";
    std::vector<CheckResult> otherWork = results();
    otherWork[0].claim.works[0].key = "jones2021";
    const std::vector<std::pair<const char*, std::vector<CheckResult>>> cases{
        {"the claims", results()},
        {"a stopped run", stopped},
        {"another order", swapped},
        {"a claim reworded", reworded},
        {"a claim citing another work", otherWork},
    };
    for (const auto& [name, current] : cases) {
        SCOPED_TRACE(name);
        auto req = request(std::nullopt);
        req.previous = previous;
        RunTrail trail(req, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
        const Trail t = trail.assemble(current, std::nullopt, true);
        const Trail expected =
            Trail::fromResults(current, req.manuscript, req.libraryType, t.run, std::nullopt, std::string("MS-1"))
                .carryingOver(&previous);
        EXPECT_EQ(t, expected);
        // Also compared as encoded text, byte for byte.
        EXPECT_EQ(t.encoded(), expected.encoded());
    }
}

TEST(RunTrail, LaterSavesOfARunEqualTrailsBuiltFromScratch) {
    // One run whose results change between its saves (claims stopped,
    // reworded, reordered, judged again): each trail it keeps between saves
    // must be the one built from scratch, ids and decisions included.
    using S = Trail::UserDecision::Status;
    auto earlierRequest = request(std::nullopt);
    RunTrail earlierRun(earlierRequest, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
    Trail previous = earlierRun.assemble(results(), std::nullopt, true);
    previous.run.id = "run-1";
    previous.checks[0].userDecision = decision(S::accepted, "2024-05-01T10:00:00Z", "checked");
    // unknownKeys on the check itself, besides those on its decision, must also carry over.
    previous.checks[0].unknownKeys["Flag"] = QuorlatSupport::jsonText("mine");
    previous.checks[1].userDecision = decision(S::rejected, "2024-05-01T10:00:00Z", "wrong");
    previous.checks[1].id = "c007";

    std::vector<CheckResult> stopped = results();
    stopped.pop_back();
    std::vector<CheckResult> reworded = results();
    reworded[1].claim.text = "Ice melts at 0 degrees under normal air pressure.";
    std::vector<CheckResult> swapped{results()[1], results()[0]};
    std::vector<CheckResult> judged = results();
    judged[1].judgment.verdict = Verdict::notFound;
    std::vector<CheckResult> added = results();
    added.push_back(result(3, "Salt lowers the freezing point of water.", "roe2018", Verdict::supported));
    const std::vector<std::pair<const char*, std::vector<CheckResult>>> saves{
        {"the claims", results()},       {"a stopped run", stopped},          {"a claim reworded", reworded},
        {"the claims again", results()}, {"another order", swapped},          {"judged again", judged},
        {"a claim added", added},        {"the claims once more", results()},
    };
    // Runs without a decision store and then with one. When the store is present, the expected
    // trail applies it after carrying over, the same order RunTrail must follow.
    for (const bool withDecisions : {false, true}) {
        auto req = request(std::nullopt);
        req.previous = previous;
        if (withDecisions) {
            req.decisions = std::make_shared<UserDecisions>();
            // Recorded against check 1's hash with a date later than the carried decision, so it
            // wins over the carried "wrong".
            req.decisions->record(previous.checks[1].claimHash, decision(S::accepted, "2024-06-01", "now fine"));
        }
        RunTrail trail(req, "MS-1", CheckMode::rules, JudgeMethod{3, std::nullopt, std::nullopt});
        // Prepares checks ahead from the initial results. Each later assemble with changed results
        // must not reuse a prepared check that no longer fits.
        for (std::size_t i = 0; i < results().size(); ++i) trail.prepare(i, results()[i]);
        for (const auto& [name, current] : saves) {
            SCOPED_TRACE(std::string(name) + (withDecisions ? ", with decisions" : ""));
            const Trail& t = trail.assemble(current, std::nullopt, false);
            Trail expected =
                Trail::fromResults(current, req.manuscript, req.libraryType, t.run, std::nullopt, std::string("MS-1"))
                    .carryingOver(&previous);
            // applyTo runs after carryingOver, so user decisions override carried ones and not the
            // reverse.
            if (req.decisions) req.decisions->applyTo(expected);
            EXPECT_EQ(t, expected);
            EXPECT_EQ(t.encoded(), expected.encoded());
        }
    }
}

TEST(RunTrail, ChecksBuiltAheadAreBuiltAgainWhenTheirResultChanges) {
    // Each change a run makes to a result between saves; after each, the
    // run's trail must be the one built from scratch, byte for byte.
    Candidate passage;
    // One passage serves as the first result's evidence and sole candidate, so the changes below
    // can alter it.
    passage.key = "smith2020";
    passage.paragraph.index = 4;
    passage.paragraph.page = 2;
    passage.paragraph.text = "Water boils at 100 degrees. At sea level. Under normal pressure, as measured.";
    const std::vector<std::pair<const char*, std::function<void(CheckResult&)>>> changes{
        {"model judgment",
         [](CheckResult& r) {
             r.judgment.verdict = Verdict::supported;
             r.judgment.method = JudgeMethod{3, "m", "p"};
             ModelAnswer answer;
             answer.verdict = "supported";
             r.judgment.modelAnswer = answer;
             r.judgment.inputHash = "sha256:in";
             r.stage = CheckResult::Stage::final;
         }},
        {"issue added by the health check", [](CheckResult& r) { r.judgment.issues.push_back(Issue::retracted); }},
        {"other evidence",
         [&](CheckResult& r) {
             Candidate other = passage;
             other.paragraph.text += " Again.";
             r.judgment.evidence = other;
         }},
        {"other passages", [&](CheckResult& r) { r.candidates.push_back(passage); }},
        {"a reference found",
         [](CheckResult& r) {
             Reference ref;
             ref.key = "smith2020";
             ref.doi = "10.1000/x";
             r.references = {ref};
         }},
        // Canonically equivalent texts in other bytes give other quotes
        // and digests: the check is built again.
        {"evidence with a composed accent",
         [&](CheckResult& r) {
             Candidate other = passage;
             other.paragraph.text = "Caf\u00e9 water boils at 100 degrees. At sea level. Under pressure.";
             r.judgment.evidence = other;
             r.candidates = {other};
         }},
        {"the same evidence decomposed",
         [&](CheckResult& r) {
             Candidate other = passage;
             other.paragraph.text = "Cafe\u0301 water boils at 100 degrees. At sea level. Under pressure.";
             r.judgment.evidence = other;
             r.candidates = {other};
         }},
        {"reused answer",
         [](CheckResult& r) {
             r.judgment.reused = true;
             r.reusedFrom = "run-0";
         }},
    };
    auto req = request(std::nullopt);
    // Model mode, matching the model judgment that the first change installs.
    RunTrail trail(req, "MS-1", CheckMode::model, JudgeMethod{3, "m", "p"});
    std::vector<CheckResult> current = results();
    current[0].judgment.evidence = passage;
    current[0].candidates = {passage};
    // Prepares, then assembles once, so cached checks exist before any change is made.
    for (std::size_t i = 0; i < current.size(); ++i) trail.prepare(i, current[i]);
    trail.assemble(current, std::nullopt, false);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Changes accumulate on current[0], so each case builds on the ones before it rather than
        // starting from the original result.
        change(current[0]);
        // No previous trail exists, so the expected trail needs no carry-over. Its run section is
        // taken from a separate assemble call, so the run must come out the same on repeated
        // calls.
        const Trail expected =
            Trail::fromResults(current, req.manuscript, req.libraryType,
                               trail.assemble(current, std::nullopt, false).run, std::nullopt, std::string("MS-1"));
        const Trail t = trail.assemble(current, std::nullopt, false);
        EXPECT_EQ(t, expected);
        EXPECT_EQ(t.encoded(), expected.encoded());
    }
}

// isNewer(a, b) is true only when a has a parseable date strictly later than b's. A missing, empty
// or unparseable date on a is never newer. A parseable a beats a missing or unparseable b. A
// date-only value counts as midnight UTC, and fractional seconds and zone offsets are honoured.
TEST(UserDecisions, NewerFollowsTheDatesAndNeverFavoursUndated) {
    using S = Trail::UserDecision::Status;
    struct Case {
        std::optional<std::string> a, b;
        bool newer;
    };
    const Case cases[] = {
        {"2024-05-01", "2024-04-30T23:00:00Z", true},
        {"2024-05-01", "2024-05-01T00:00:00Z", false},  // the same instant
        {"2024-05-01T00:00:00Z", "2024-05-01", false},
        {"2024-05-01T00:00:00.250Z", "2024-05-01T00:00:00Z", true},
        {"2024-05-01T02:00:00+02:00", "2024-04-30T23:30:00Z", true},
        {std::nullopt, "2024-05-01", false},
        {"", std::nullopt, false},
        {"yesterday", std::nullopt, false},
        {"2024-05-01", std::nullopt, true},
        {"2024-05-01", "not a date", true},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.value_or("<none>") + " vs " + c.b.value_or("<none>"));
        // The statuses differ (accepted vs pending), so only the dates can decide the outcome.
        EXPECT_EQ(UserDecisions::isNewer(decision(S::accepted, c.a), decision(S::pending, c.b)), c.newer);
    }
}

// Four threads each record 200 distinct hashes, giving 800 in all. "h4-0" was never recorded,
// because t runs from 0 to 3.
TEST(UserDecisions, RecordsFromSeveralThreadsWithoutLosingAny) {
    UserDecisions decisions;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&decisions, t] {
            for (int i = 0; i < 200; ++i)
                decisions.record("h" + std::to_string(t) + "-" + std::to_string(i),
                                 decision(Trail::UserDecision::Status::accepted, std::nullopt));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(decisions.snapshot().size(), 800U);
    EXPECT_TRUE(decisions.decision("h3-199").has_value());
    EXPECT_FALSE(decisions.decision("h4-0").has_value());
}

// Paths that normalise to the same file, even through "." and through ".." after a folder that
// does not exist, get the same lock. A different file gets a different lock.
TEST(TrailLocks, OneLockPerFile) {
    TempFolder folder("quorlat-session");
    const auto a = folder.path() / "a.quorlat-check.json";
    const auto lockA = TrailLocks::forPath(a);
    EXPECT_EQ(lockA, TrailLocks::forPath(folder.path() / "." / "sub" / ".." / "a.quorlat-check.json"));
    EXPECT_NE(lockA, TrailLocks::forPath(folder.path() / "b.quorlat-check.json"));
}

}  // namespace
}  // namespace CheckCore
