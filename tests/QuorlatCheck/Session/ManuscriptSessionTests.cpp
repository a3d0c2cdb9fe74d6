// The session: reading off the interface thread, failures, the engine
// decision, a closed session, decisions across a recheck and the
// interface thread's heartbeat during a load and check of the sample.

#include <gtest/gtest.h>

#include <QTimer>
#include <future>

#include "CheckCore/PDFLines/FolderTextProvider.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Observability/CheckObservability.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "tests/QuorlatCheck/Observability/ObservabilityFakes.h"
#include "tests/QuorlatCheck/Session/SessionFakes.h"
#include "tests/Support/QtTestApplication.h"
#include "tests/Support/TempFolder.h"

QUORLAT_QT_TEST_APPLICATION;

namespace QuorlatCheck {
namespace {

using namespace TestFakes;
using Failure = ManuscriptLoader::Failure;

// Answers every request with an empty JSON object and ignores its inputs, giving a model-judged
// run something to call that returns at once.
class SilentModel : public CheckCore::TextModel {
public:
    std::string name() const override { return "silent"; }
    std::string generate(const std::string&, const std::string&, const std::optional<std::string>&, std::int64_t,
                         std::stop_token) override {
        return "{}";
    }
};

// Each test gets its own temp folder, a settings file there with the defaults and online lookup
// off, and fake session files whose trail URL is a file in that folder.
class SessionTest : public ::testing::Test {
protected:
    TestSupport::TempFolder folder{"session"};
    SettingsStore settings{folder.path() / "settings.json"};
    std::shared_ptr<FakeSessionFiles> files = std::make_shared<FakeSessionFiles>();

    void SetUp() override {
        registerDefaultSettings(settings);
        settings.set(SettingsKey::lookUpOnline, false);
        files->trailURL = folder.path() / "sample.tex.quorlat-check.json";
    }

    ManuscriptSession::Services services() {
        ManuscriptSession::Services s;
        s.files = files;
        s.settings = &settings;
        // A fixed memory figure, so the engine decision does not depend on the machine running the
        // test.
        s.engines.physicalMemory = 8'000'000'000ULL;
        return s;
    }

    // The recent entry always says sample, and a source with an empty main file is replaced by the
    // sample source, so session(s) checks the sample.
    std::unique_ptr<ManuscriptSession> session(ManuscriptSession::Services s, ManuscriptSource source = {}) {
        RecentManuscript recent;
        recent.openedAs = RecentManuscript::OpenedAs::sample;
        if (source.main.empty()) source = ManuscriptLoader::sampleSource();
        return std::make_unique<ManuscriptSession>(recent, source, std::move(s));
    }

    // False while no run exists as well as while the run is going.
    static bool runEnded(const ManuscriptSession& s) { return s.run() && s.run()->ended(); }
};

// Each loader failure kind shows its own localized message, and any other exception, such as a
// plain runtime_error, shows the unreadable one; no run is made.
TEST_F(SessionTest, LoaderFailuresBecomeTheirMessages) {
    struct Row {
        std::function<LoadedManuscript(const ManuscriptSource&)> loader;
        const char* key;
    };
    auto failing = [](Failure failure) {
        return [failure](const ManuscriptSource&) -> LoadedManuscript {
            throw QuorlatSupport::Error<Failure>(failure, "no");
        };
    };
    const std::vector<Row> rows{
        {failing(Failure::unreadable), "open.error.unreadable"},
        {failing(Failure::pdfEncrypted), "open.error.pdf_encrypted"},
        {failing(Failure::pdfNoText), "open.error.pdf_no_text"},
        {[](const ManuscriptSource&) -> LoadedManuscript { throw std::runtime_error("disk"); },
         "open.error.unreadable"},
    };
    for (const auto& row : rows) {
        auto s = services();
        s.loader = row.loader;
        auto open = session(s);
        open->load();
        // The failure arrives through the event loop, so the test processes events until the state
        // is Failed.
        ASSERT_TRUE(processUntil([&] { return std::holds_alternative<ManuscriptSession::Failed>(open->state()); }));
        EXPECT_EQ(std::get<ManuscriptSession::Failed>(open->state()).message, localized(row.key)) << row.key;
        EXPECT_EQ(open->run(), nullptr);
    }
}

TEST_F(SessionTest, MarkdownThatIsNotUTF8FailsAsUnreadable) {
    // The bytes 0xFF and 0xFE are never valid in UTF-8, so the Markdown load is expected to fail.
    const auto main = folder.write("paper.md", "Growth \xFF\xFE was high [@a].\n");
    ManuscriptSource source;
    source.kind = ManuscriptSource::Kind::markdown;
    source.main = main;
    auto open = session(services(), source);
    open->load();
    ASSERT_TRUE(processUntil([&] { return std::holds_alternative<ManuscriptSession::Failed>(open->state()); }));
    EXPECT_EQ(std::get<ManuscriptSession::Failed>(open->state()).message, localized("open.error.unreadable"));
}

// Runs once closing and once destroying the session while its loader is blocked. After the load
// returns and its report has had a second to arrive, a closed session stays Loading with no run, a
// recheck starts none, and the fake files never saw a check prepared.
TEST_F(SessionTest, ClosedOrReleasedSessionNeverStartsACheck) {
    for (const bool release : {false, true}) {
        std::promise<void> proceed;
        std::shared_future<void> gate = proceed.get_future().share();
        std::promise<void> returned;
        auto s = services();
        // The loader waits for proceed before the real sample load, so close or reset happens with
        // a load in flight; returned tells the test the loader has finished.
        s.loader = [gate, &returned](const ManuscriptSource& source) {
            gate.wait();
            auto loaded = ManuscriptLoader::load(source);
            returned.set_value();
            return loaded;
        };
        auto open = session(s);
        open->load();
        if (release) {
            open.reset();
        } else {
            open->close();
        }
        proceed.set_value();
        returned.get_future().wait();
        // Let the reader's report arrive (or be dropped).
        processUntil([] { return false; }, std::chrono::seconds(1));
        if (!release) {
            EXPECT_TRUE(std::holds_alternative<ManuscriptSession::Loading>(open->state()));
            EXPECT_EQ(open->run(), nullptr);
            open->recheck();
            processUntil([] { return false; }, std::chrono::seconds(1));
            EXPECT_EQ(open->run(), nullptr);
        }
        EXPECT_FALSE(files->folders) << "no check was prepared";
    }
}

// A real check of the sample sends "Manuscript.opened" and "Run.finished"
// through the application's observability: nothing reaches the analytics
// client before the welcome screen was left, both once it was.
TEST_F(SessionTest, UsageSignalsOfARealCheckGoOutOnlyWithConsent) {
    auto client = std::make_shared<TestSupport::FakeAnalyticsClient>();
    CheckObservability::Environment environment;
    environment.settings = &settings;
    environment.info = {{CheckObservability::analyticsAppIDKey, "C0FFEE-1234"}};
    environment.digests = {AnalyticsAppIDGuard::sha256Hex("C0FFEE-1234"), {}};
    environment.makeAnalyticsClient = [client] { return client; };
    CheckObservability observability(environment);
    // Analytics start before consent is applied; consent is applied again in each round below
    // after the two settings change.
    observability.startAnalytics();
    observability.applyConsent();

    auto s = services();
    s.usageSignal = [&](const std::string& name, const std::map<std::string, std::string>& parameters) {
        observability.sendSignal(name, parameters);
    };
    // Sharing is off until the user ticks it; the welcome must be seen too.
    for (const auto& [welcomeSeen, share] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(std::string(welcomeSeen ? "after the welcome" : "first launch") + (share ? ", sharing" : ""));
        settings.set(SettingsKey::welcomeSeen, welcomeSeen);
        settings.set(SettingsKey::shareUsage, share);
        observability.applyConsent();
        auto open = session(s);
        open->load();
        ASSERT_TRUE(processUntil([&] { return runEnded(*open); }));
    }
    using Signal = TestSupport::FakeAnalyticsClient::Signal;
    EXPECT_EQ(client->signals_(), (std::vector<Signal>{
                                      {"Manuscript.opened", {{"format", "latex"}, {"sample", "yes"}}},
                                      {"Run.finished", {{"mode", "rules"}, {"complete", "yes"}, {"format", "latex"}}},
                                  }));
}

// With a model installed and made, the plan is on device and model-judged, and the start and
// finish callbacks each run once. After useModel is turned off, the recheck's plan gives modelOff
// and the start count stays 1, so no model run began.
TEST_F(SessionTest, OnDeviceModelRunsTheSampleAndSetsItsThreadsFirst) {
    auto s = services();
    int starting = 0, finishedRuns = 0;
    s.engines.modelInstalled = [] { return true; };
    s.engines.makeTextModel = [] { return std::make_shared<SilentModel>(); };
    s.engines.onDeviceRunStarting = [&] { ++starting; };
    s.engines.onDeviceRunFinished = [&] { ++finishedRuns; };
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> sent;
    s.usageSignal = [&](const std::string& name, const std::map<std::string, std::string>& parameters) {
        sent.emplace_back(name, parameters);
    };
    auto open = session(s);
    open->load();
    ASSERT_TRUE(processUntil([&] { return runEnded(*open); }));
    using Parameters = std::map<std::string, std::string>;
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, Parameters>>{
                        {"Manuscript.opened", {{"format", "latex"}, {"sample", "yes"}}},
                        {"Run.finished", {{"mode", "model"}, {"complete", "yes"}, {"format", "latex"}}}}));
    const CheckRun& run = *open->run();
    EXPECT_EQ(run.plan(), (JudgingPlan{JudgeEngine::onDevice(), true, JudgingPlan::Reason::model, std::nullopt}));
    EXPECT_TRUE(run.policyModelJudged());
    EXPECT_EQ(run.policy(), (VerdictPolicy{true, true, false}));
    EXPECT_EQ(starting, 1);
    EXPECT_EQ(finishedRuns, 1);
    // The run's trail URL is the one the fake files placed.
    EXPECT_EQ(run.trailURL(), files->trailURL);
    ASSERT_TRUE(files->folders);
    EXPECT_FALSE(files->folders->useFamilyShelf) << "the sample never uses sibling texts";
    EXPECT_EQ(files->folders->picksFolder.filename(), "papers");

    // Switched off: the rules judge alone, no model made.
    settings.set(SettingsKey::useModel, false);
    const CheckRun* before = open->run();
    open->recheck();
    ASSERT_TRUE(processUntil([&] { return open->run() != before && runEnded(*open); }));
    EXPECT_EQ(open->run()->plan().reason, JudgingPlan::Reason::modelOff);
    EXPECT_EQ(starting, 1);
}

// The own key's transport refuses, yet the first run still plans the own key. Starting a check
// again from that run's loaded manuscript falls back to on device with the noModel reason and
// records the key as declined.
TEST_F(SessionTest, DeclinedOwnKeyRestartsOnDeviceWithTheReason) {
    auto s = services();
    s.engines.ownKey = std::make_shared<FakeOwnKey>(std::nullopt, std::make_shared<RefusingTransport>());
    auto open = session(s);
    open->load();
    ASSERT_TRUE(processUntil([&] { return runEnded(*open); }));
    EXPECT_TRUE(open->run()->plan().engine.isOwnKey());
    const CheckRun* first = open->run();
    open->startCheck(first->loaded(), false);
    ASSERT_TRUE(processUntil([&] { return open->run() != first && runEnded(*open); }));
    EXPECT_EQ(open->run()->plan(), (JudgingPlan{JudgeEngine::onDevice(), false, JudgingPlan::Reason::noModel,
                                                JudgingPlan::KeyNotUsed::declined}));
}

TEST_F(SessionTest, DecisionNotYetSavedSurvivesARecheck) {
    // The fake files give no previous trail, so only the session's
    // decision source can carry the decision over.
    auto open = session(services());
    open->load();
    // Results hold optionals, so the wait lasts until the first slot is filled.
    ASSERT_TRUE(
        processUntil([&] { return open->run() && !open->run()->results().empty() && open->run()->results()[0]; }));
    const auto decided = *open->run()->results()[0];
    open->run()->decide(decided, CheckCore::Trail::UserDecision::Status::rejected, "wrong page");
    const CheckRun* first = open->run();
    open->recheck();
    ASSERT_TRUE(processUntil([&] { return open->run() != first && runEnded(*open); }));
    const CheckRun& second = *open->run();
    // The second run reports the decision with its note, and its trail's check with the same claim
    // hash holds the rejection.
    ASSERT_TRUE(second.decision(decided));
    EXPECT_EQ(second.decision(decided)->note, "wrong page");
    ASSERT_TRUE(second.trail());
    const auto hash = CheckRun::claimHash(decided.claim);
    const auto check = std::find_if(second.trail()->checks.begin(), second.trail()->checks.end(),
                                    [&](const auto& c) { return c.claimHash == hash; });
    ASSERT_NE(check, second.trail()->checks.end());
    EXPECT_EQ(check->userDecision.status, CheckCore::Trail::UserDecision::Status::rejected);
}

TEST_F(SessionTest, InterfaceThreadKeepsBeatingDuringLoadAndCheckOfTheSample) {
    // The sample's papers are read for real (about a tenth of a second of
    // work), so a check that ran on the interface thread would stop the
    // beat for longer than allowed. The machine may be busy with other
    // work, so a gap is only a fault when it shows in each of three
    // attempts.
    using Clock = std::chrono::steady_clock;
    // The sample source's folder holds the papers; value() throws if it has none.
    const auto samples = ManuscriptLoader::sampleSource().folder.value();
    std::vector<std::int64_t> longestGaps;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt gets a fresh folder provider over the sample papers, indexed with the probe
        // function, so every attempt reads the papers again.
        files->provider = std::make_shared<CheckCore::FolderTextProvider>(
            CheckCore::PDFFolderIndex(
                samples, [](const std::filesystem::path& f) { return CheckCore::PDFKitText::probe(f.string()); }),
            std::nullopt, samples, std::nullopt, true);
        auto s = services();
        s.engines.modelInstalled = [] { return true; };
        s.engines.makeTextModel = [] { return std::make_shared<SilentModel>(); };
        auto open = session(s);

        // The timer ticks every 5 ms on the interface thread; each tick records the gap since the
        // previous one and the largest gap is kept.
        auto last = Clock::now();
        Clock::duration longest{};
        QTimer heartbeat;
        heartbeat.setInterval(5);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, now - last);
            last = now;
        });
        heartbeat.start();
        // Reset just before load so time spent setting up the session is not counted.
        last = Clock::now();
        open->load();
        ASSERT_TRUE(processUntil([&] { return runEnded(*open); }));
        heartbeat.stop();
        const auto& results = open->run()->results();
        // Every result slot is filled, so the whole check ran inside the measured span.
        ASSERT_TRUE(std::all_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); }));
        longestGaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count());
        // A gap under 50 ms ends the attempts early. Example: gaps of 80 then 30 ms stop after two
        // attempts, and the minimum, 30, passes below.
        if (longestGaps.back() < 50) break;
    }
    EXPECT_LT(*std::min_element(longestGaps.begin(), longestGaps.end()), 50)
        << "longest gaps (ms): " << testing::PrintToString(longestGaps);
}

}  // namespace
}  // namespace QuorlatCheck
