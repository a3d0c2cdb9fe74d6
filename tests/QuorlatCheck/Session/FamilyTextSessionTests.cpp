// The open manuscript's side of the sibling applications' texts, over a
// fake exchange: what is askable when siblings cannot be asked, the chain of
// wakes, checking again when texts arrive after the run started, results
// dropped for a run that was replaced, the built-in sample, and the trail
// summary's identifier in the recent entry.

#include <gtest/gtest.h>

#include <future>

#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "tests/QuorlatCheck/Session/SessionFakes.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

using namespace TestFakes;
using CheckCore::FamilyExchange;
using CheckCore::FamilyRef;
using CheckCore::Reference;
using Availability = FamilyTextExchange::Availability;
using WakeTarget = FamilyTextPlan::WakeTarget;

// Answers as told; counts what it is asked. A pass may wait for a gate.
class FakeExchange : public FamilyTextExchange {
public:
    // The answer availability() gives. Tests set it to unavailable or noQuorlat to model siblings
    // that cannot be asked.
    Availability available = Availability::on;
    std::vector<FamilyExchange::Edition> editions{FamilyExchange::ferrowin(), FamilyExchange::lumsey()};
    // Pairs of citation key and reference that missingPapers returns for every run. SetUp fills it
    // with three papers.
    std::vector<std::pair<std::string, Reference>> missing;
    // Gives the pass for the run it is asked for (by the run's start).
    std::function<std::optional<Pass>(std::chrono::system_clock::time_point runStarted)> pass;
    // When set, exchange blocks until this future is ready. A test can then hold a pass in flight
    // while the session replaces its run.
    std::optional<std::shared_future<void>> gate;
    // What publishTrailSummary returns when it is not told to skip.
    std::optional<std::string> summaryID;

    // exchange can sit blocked on the gate while the test thread goes on processing events, so it
    // runs off that thread. The counters are atomic so the test can read them meanwhile.
    std::atomic<int> asked = 0, passes = 0, published = 0;
    // The start of the run handed to the last missingPapers call. exchange passes it to `pass`, so
    // a pass is built for the run whose papers were last asked.
    std::chrono::system_clock::time_point lastRunStarted;

    // Counted so the sample test can prove the session never even asks whether siblings are
    // reachable.
    Availability availability() override {
        ++asked;
        return available;
    }
    std::vector<FamilyExchange::Edition> installedEditions() override { return editions; }
    std::vector<std::pair<std::string, Reference>> missingPapers(const CheckRun& run) override {
        lastRunStarted = run.startedAt();
        return missing;
    }
    // The gate is waited on before counting, so `passes` counts only passes that got through.
    // Without a `pass` function every exchange comes back empty.
    std::optional<Pass> exchange(const std::vector<FamilyWantedPaper>&) override {
        if (gate) gate->wait();
        ++passes;
        return pass ? pass(lastRunStarted) : std::nullopt;
    }
    // `published` counts every call, skipped ones included. A skipped call yields no identifier
    // whatever summaryID holds.
    std::optional<std::string> publishTrailSummary(const CheckCore::Trail&, bool skip) override {
        ++published;
        return skip ? std::nullopt : summaryID;
    }
};

// Builds a Reference with only key, DOI and sibling reference set. Which of the last two is
// present decides whether the paper is askable.
Reference cited(const std::string& key, std::optional<FamilyRef> ref, std::optional<std::string> doi) {
    return Reference{.key = key, .doi = std::move(doi), .familyRef = std::move(ref)};
}

class FamilySessionTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder. The settings file and the trail location both live
    // in it.
    TestSupport::TempFolder folder{"family-session"};
    SettingsStore settings{folder.path() / "settings.json"};
    std::shared_ptr<FakeSessionFiles> files = std::make_shared<FakeSessionFiles>();
    std::shared_ptr<FakeExchange> exchange = std::make_shared<FakeExchange>();
    // The URLs the session asked to open, in order. The wake chain shows up here.
    std::vector<std::string> opened;
    // Each entry the session reported through entryChanged, in order, repeats included.
    std::vector<RecentManuscript> remembered;
    // Counts stateChanged signals emitted while the session has a run. The tests read it as the
    // number of runs started.
    int runsStarted = 0;

    void SetUp() override {
        registerDefaultSettings(settings);
        // Looking up online and using the model are both turned off, so the runs depend on
        // neither.
        settings.set(SettingsKey::lookUpOnline, false);
        settings.set(SettingsKey::useModel, false);
        // Places the trail in the test folder, so saved trails land there and not beside a real
        // manuscript.
        files->trailURL = folder.path() / "main.tex.quorlat-check.json";
        // One missing paper of each kind: one with only a sibling reference, one with only a DOI,
        // and one with neither. The askable sets in the tests below follow from these three.
        exchange->missing = {
            {"zotero", cited("zotero", FamilyRef{"ferrowin", "lib", "Z1"}, std::nullopt)},
            {"bydoi", cited("bydoi", std::nullopt, "10.1000/xyz")},
            {"nothing", cited("nothing", std::nullopt, std::nullopt)},
        };
    }

    // Every session reads the built-in sample source. Only `openedAs` tells a sample session from
    // one opened from files.
    std::unique_ptr<ManuscriptSession> open(RecentManuscript::OpenedAs openedAs) {
        ManuscriptSession::Services services;
        services.files = files;
        services.settings = &settings;
        services.family = exchange;
        services.openURL = [this](const std::string& url) { opened.push_back(url); };
        services.entryChanged = [this](const RecentManuscript& entry) { remembered.push_back(entry); };
        RecentManuscript recent;
        recent.openedAs = openedAs;
        auto session = std::make_unique<ManuscriptSession>(recent, ManuscriptLoader::sampleSource(), services);
        // The connection holds a raw pointer to the session. That is sound only while the returned
        // session is alive.
        QObject::connect(session.get(), &ManuscriptSession::stateChanged, [this, s = session.get()] {
            if (s->run()) ++runsStarted;
        });
        return session;
    }

    // Loads and waits until the first run ended and its own refresh is over.
    void loadAndSettle(ManuscriptSession& session) {
        session.load();
        // Waits until the first run has started and ended. Only then is the refresh below
        // scheduled, so it belongs to that run.
        ASSERT_TRUE(processUntil([&] { return session.run() && session.run()->ended(); }));
        refresh(session);
    }

    // Schedules a family refresh with a completion callback and spins events until it fires. A
    // timeout fails the assertion, which returns from this helper only.
    static void refresh(ManuscriptSession& session) {
        bool done = false;
        session.scheduleFamilyRefresh([&] { done = true; });
        ASSERT_TRUE(processUntil([&] { return done; }));
    }
};

TEST_F(FamilySessionTest, WithoutSiblingsToAskOnlyPapersWithASiblingReferenceAreAskable) {
    // Both ways siblings can be unreachable are checked with a fresh session each. `passes` is
    // reset because the fixture's exchange is shared across iterations.
    for (const Availability availability : {Availability::unavailable, Availability::noQuorlat}) {
        SCOPED_TRACE(caseName(availability));
        exchange->available = availability;
        exchange->passes = 0;
        auto session = open(RecentManuscript::OpenedAs::files);
        loadAndSettle(*session);
        EXPECT_EQ(session->family().availability, availability);
        // The DOI-only paper drops out of the askable set when siblings cannot be asked. The paper
        // with neither a reference nor a DOI is never askable.
        EXPECT_EQ(session->family().askable, (std::set<std::string>{"zotero"}));
        EXPECT_TRUE(session->family().states.empty());
        EXPECT_TRUE(session->family().toWake.empty());
        EXPECT_EQ(exchange->passes, 0) << "nothing is asked";
    }
}

TEST_F(FamilySessionTest, StatesAreKeyedByCitationKeyAndCounted) {
    // State keys follow the exchange's identifiers. "ferrowin:lib:Z1" matches the zotero paper's
    // sibling reference and "doi:10.1000/xyz" matches the bydoi paper's DOI. The third key matches
    // no cited paper, so it must be left out.
    exchange->pass = [](auto) {
        FamilyTextExchange::Pass pass;
        pass.states["ferrowin:lib:Z1"] = FamilyPaperState{FamilyPaperState::Kind::received, "ferrowin"};
        pass.states["doi:10.1000/xyz"] = FamilyPaperState{FamilyPaperState::Kind::asked, std::nullopt};
        pass.states["doi:10.9/unrelated"] = FamilyPaperState{FamilyPaperState::Kind::pending, "lumsey"};
        return pass;
    };
    auto session = open(RecentManuscript::OpenedAs::files);
    loadAndSettle(*session);
    const auto& family = session->family();
    EXPECT_EQ(family.availability, Availability::on);
    EXPECT_EQ(family.askable, (std::set<std::string>{"zotero", "bydoi"})) << "a paper without ref or DOI is not wanted";
    // Two states, keyed by citation key, because the unrelated DOI is dropped.
    ASSERT_EQ(family.states.size(), 2U);
    EXPECT_EQ(family.states.at("zotero").kind, FamilyPaperState::Kind::received);
    // The zotero paper, received, counts once. The bydoi paper, asked, is the single one waiting.
    // The pending state of the unrelated DOI counts toward neither.
    EXPECT_EQ(family.receivedCount(), 1);
    EXPECT_EQ(family.waitingCount(), 1);
}

TEST_F(FamilySessionTest, WakesSiblingsInOrderOncePerEditionAndEndsOnABadRequest) {
    // An edition that is not in the table of known editions.
    const FamilyExchange::Edition stranger{"stranger", "https"};
    struct Case {
        const char* name;
        std::vector<WakeTarget> toWake;
        std::vector<std::string> opened;   // in order, over the whole chain
        std::vector<std::string> calling;  // the edition called after each wake
    };
    // Case one: the second ferrowin target is skipped, so two URLs open, ferrowin's r1 then
    // lumsey's r3. Case two: an unusable request id ends the chain before anything opens. Case
    // three: an unknown edition does the same, so lumsey behind it is never reached either.
    const std::vector<Case> cases{
        {"second target of one edition skipped",
         {{FamilyExchange::ferrowin(), "r1"}, {FamilyExchange::ferrowin(), "r2"}, {FamilyExchange::lumsey(), "r3"}},
         {*FamilyExchange::checkTextURL(FamilyExchange::ferrowin(), "r1"),
          *FamilyExchange::checkTextURL(FamilyExchange::lumsey(), "r3")},
         {"ferrowin", "lumsey"}},
        {"invalid request id ends the chain",
         {{FamilyExchange::ferrowin(), "bad id/"}, {FamilyExchange::lumsey(), "r3"}},
         {},
         {}},
        {"an edition outside the table is never opened", {{stranger, "r1"}, {FamilyExchange::lumsey(), "r3"}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // Each pass carries only the wake targets of its case. The session learns the chain from
        // the refresh run inside loadAndSettle.
        exchange->pass = [toWake = c.toWake](auto) {
            FamilyTextExchange::Pass pass;
            pass.toWake = toWake;
            return pass;
        };
        auto session = open(RecentManuscript::OpenedAs::files);
        loadAndSettle(*session);
        session->wakeNextFamilyApp();
        EXPECT_TRUE(opened.empty()) << "no chain runs before the fetch starts one";
        session->startFamilyChain();
        // Each round simulates a sibling's reply. After an open, `calling` must name that edition;
        // clearing it and waking on must open exactly one more URL or end the chain.
        for (std::size_t i = 0; i < c.opened.size(); ++i) {
            ASSERT_EQ(opened.size(), i + 1);
            EXPECT_EQ(opened[i], c.opened[i]);
            EXPECT_EQ(session->family().calling, c.calling[i]);
            // The sibling replied: the application model clears and wakes on.
            session->clearFamilyCalling();
            session->wakeNextFamilyApp();
        }
        // For the empty cases this shows that startFamilyChain itself opened nothing.
        EXPECT_EQ(opened, c.opened);
        EXPECT_FALSE(session->familyChain()) << "the chain ended";
        EXPECT_FALSE(session->family().calling);
    }
}

TEST_F(FamilySessionTest, TextsArrivedAfterTheRunStartedCheckAgainOnceAndEarlierOnesNever) {
    // Runs once with a text dated just after the run's start and once with a text dated five
    // seconds before it.
    for (const bool afterStart : {true, false}) {
        SCOPED_TRACE(afterStart ? "after the start" : "before the start");
        runsStarted = 0;
        // The entry's date is fixed by the first run's start, so the run
        // started again is later than it.
        std::optional<CheckCore::FamilyDate::Date> receivedAt;
        // The date is fixed on the first call only. Later passes reuse it, so the run started
        // again sees the same entry and does not start a third.
        exchange->pass = [&](std::chrono::system_clock::time_point runStarted) {
            if (!receivedAt) {
                const auto at = std::chrono::time_point_cast<std::chrono::microseconds>(runStarted);
                receivedAt = afterStart ? at + std::chrono::microseconds(1) : at - std::chrono::seconds(5);
            }
            FamilyTextExchange::Pass pass;
            FamilyTextShelf::Entry entry;
            entry.edition = "ferrowin";
            entry.receivedAt = *receivedAt;
            pass.received["ferrowin:lib:Z1"] = entry;
            pass.states["ferrowin:lib:Z1"] = FamilyPaperState{FamilyPaperState::Kind::received, "ferrowin"};
            return pass;
        };
        auto session = open(RecentManuscript::OpenedAs::files);
        loadAndSettle(*session);
        // The check started again ends, and its own refreshes find nothing
        // new: no third run.
        processUntil([&] { return runsStarted >= 2 && session->run()->ended(); },
                     std::chrono::seconds(afterStart ? 60 : 2));
        refresh(*session);
        // Spins events for a full second with a predicate that never holds. A third run, if one
        // were wrongly started, would have time to show.
        processUntil([] { return false; }, std::chrono::seconds(1));
        EXPECT_EQ(runsStarted, afterStart ? 2 : 1);
        // `arrived` holds the citation key, not the exchange key, and only when the text came
        // after the start.
        EXPECT_EQ(session->family().arrived, afterStart ? std::set<std::string>{"zotero"} : std::set<std::string>{});
    }
}

TEST_F(FamilySessionTest, APassForARunThatWasReplacedIsDropped) {
    std::promise<void> open_;
    // Blocks the first exchange until the test opens the gate.
    exchange->gate = open_.get_future().share();
    int calls = 0;
    // Only the first pass carries anything. It holds a text dated an hour after its run's start,
    // which would trigger a check again, and a wake target. Both must vanish because that run is
    // replaced before the pass returns.
    exchange->pass = [&](auto runStarted) -> std::optional<FamilyTextExchange::Pass> {
        if (calls++ > 0) return std::nullopt;
        FamilyTextExchange::Pass pass;
        FamilyTextShelf::Entry entry;
        entry.receivedAt = std::chrono::time_point_cast<std::chrono::microseconds>(runStarted) + std::chrono::hours(1);
        pass.received["ferrowin:lib:Z1"] = entry;
        pass.toWake = {{FamilyExchange::ferrowin(), "r1"}};
        return pass;
    };
    auto session = open(RecentManuscript::OpenedAs::files);
    session->load();
    ASSERT_TRUE(processUntil([&] { return session->run() && session->run()->ended(); }));
    // The run's own refresh waits in the exchange; the user checks again.
    const CheckRun* first = session->run();
    session->recheck();
    ASSERT_TRUE(processUntil([&] { return session->run() != first; }));
    // Opened only after the new run exists, so the first pass returns for a run that was replaced.
    open_.set_value();
    // Two passes: the one held at the gate, and the one for the new run, which gets nothing.
    ASSERT_TRUE(processUntil([&] { return session->run()->ended() && exchange->passes >= 2; }));
    refresh(*session);
    // One run from load and one from recheck. A third would mean the dropped pass still triggered
    // a check again.
    EXPECT_EQ(runsStarted, 2) << "no check again for texts of the replaced run";
    EXPECT_EQ(session->family(), FamilyTextProgress{}) << "nothing of the dropped pass";
}

TEST_F(FamilySessionTest, TheSampleNeverAsksNorPublishes) {
    // An identifier is ready, so a publish would have left a visible trace in the entry had it
    // happened.
    exchange->summaryID = "sample-id";
    auto session = open(RecentManuscript::OpenedAs::sample);
    loadAndSettle(*session);
    EXPECT_EQ(exchange->asked, 0);
    EXPECT_EQ(exchange->passes, 0);
    EXPECT_EQ(exchange->published, 0);
    EXPECT_EQ(session->family(), FamilyTextProgress{});
    EXPECT_FALSE(session->recent().trailManuscriptID);
}

// Two runs, so at least two saved trails are published, each returning the same identifier.
TEST_F(FamilySessionTest, ASummaryIdentifierIsStoredInTheEntryOnce) {
    exchange->summaryID = "3F2A-11";
    auto session = open(RecentManuscript::OpenedAs::files);
    loadAndSettle(*session);
    const CheckRun* first = session->run();
    session->recheck();
    ASSERT_TRUE(processUntil([&] { return session->run() != first && session->run()->ended(); }));
    EXPECT_GE(exchange->published, 2) << "every saved trail is shared";
    EXPECT_EQ(session->recent().trailManuscriptID, "3F2A-11");
    // The identifier appears in exactly one reported entry. The second publish, returning the same
    // identifier, reports no further entry with it.
    const auto withID = std::count_if(remembered.begin(), remembered.end(), [](const RecentManuscript& entry) {
        return entry.trailManuscriptID.has_value();
    });
    EXPECT_EQ(withID, 1);
}

}  // namespace
}  // namespace QuorlatCheck
