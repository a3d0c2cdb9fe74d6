#include "CheckCore/Session/ReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace CheckCore;
using namespace std::chrono_literals;

namespace {

// Paper texts named after their key; every read takes `delay`, counts its
// calls per key, notes the most reads at one time, and can be held at a
// gate until the test opens it.
class SlowProvider : public PaperTextProvider {
public:
    std::chrono::milliseconds delay{0};
    std::set<std::string> missing;

    std::optional<PaperText> text(const Reference& reference) override {
        {
            std::unique_lock guard(mutex_);
            ++calls_[reference.key];
            order_.push_back(reference.key);
            ++inFlight_;
            most_ = std::max(most_, inFlight_);
            opened_.wait(guard, [&] { return open_; });
        }
        std::this_thread::sleep_for(delay);
        std::lock_guard guard(mutex_);
        --inFlight_;
        if (missing.count(reference.key)) return std::nullopt;
        PaperText t;
        t.source = PaperText::Source::given;
        t.pageCount = 1;
        Paragraph p;
        p.page = 1;
        p.kind = Paragraph::Kind::body;
        p.text = "The text of " + reference.key + ".";
        t.paragraphs.push_back(p);
        return t;
    }

    void close() {
        std::lock_guard guard(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard guard(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    int calls(const std::string& key) {
        std::lock_guard guard(mutex_);
        return calls_[key];
    }
    int total() {
        std::lock_guard guard(mutex_);
        return static_cast<int>(order_.size());
    }
    int most() {
        std::lock_guard guard(mutex_);
        return most_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
    std::map<std::string, int> calls_;
    std::vector<std::string> order_;
    int inFlight_ = 0;
    int most_ = 0;
};

Reference reference(const std::string& key, std::optional<std::string> doi = std::nullopt) {
    Reference r;
    r.key = key;
    r.doi = std::move(doi);
    return r;
}

Claim claimCiting(std::vector<std::string> keys) {
    Claim c;
    c.text = "A claim.";
    for (auto& key : keys) c.works.push_back(CitedWork{std::move(key), std::nullopt, std::nullopt});
    return c;
}

std::vector<Reference> references(int n) {
    std::vector<Reference> out;
    for (int i = 0; i < n; ++i) out.push_back(reference("p" + std::to_string(i)));
    return out;
}

// Polls until the condition holds (at most ten seconds).
template <typename F>
bool eventually(F condition) {
    for (int i = 0; i < 10000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

}  // namespace

TEST(ReadAheadTest, ScheduleFollowsFirstNeedOncePerPaperAndLeavesOutUnknownKeys) {
    // b and its DOI twin c are one paper; "zz" is not in the library.
    const LibraryIndex library({reference("a"), reference("b", "10.1000/x"), reference("c", "10.1000/x")}, {});
    const auto order = ReadAhead::schedule(
        {claimCiting({"b", "zz"}), claimCiting({"a", "b"}), claimCiting({"c"}), claimCiting({"a"})}, library);
    std::vector<std::string> keys;
    for (const auto& r : order) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));
}

TEST(ReadAheadTest, EveryPaperIsReadOnceAndTheDriverGetsTheSameTexts) {
    auto inner = std::make_shared<SlowProvider>();
    inner->delay = 2ms;
    inner->missing = {"p3"};
    ReadAhead ahead(inner, references(12), 4, 6);
    for (int i = 0; i < 12; ++i) {
        const auto key = "p" + std::to_string(i);
        const auto text = ahead.text(reference(key));
        if (i == 3) {
            EXPECT_FALSE(text);
        } else {
            ASSERT_TRUE(text);
            EXPECT_EQ(text->paragraphs.at(0).text, "The text of " + key + ".");
        }
    }
    for (int i = 0; i < 12; ++i) EXPECT_EQ(inner->calls("p" + std::to_string(i)), 1) << i;
    EXPECT_GT(inner->most(), 1);  // the reads overlapped

    // A paper asked for again, or one never scheduled, goes to the inner provider.
    EXPECT_TRUE(ahead.text(reference("p0")));
    EXPECT_TRUE(ahead.text(reference("other")));
    EXPECT_EQ(inner->calls("p0"), 2);
    EXPECT_EQ(inner->calls("other"), 1);
}

TEST(ReadAheadTest, WorkersStayWithinTheWindowAheadOfTheDriver) {
    auto inner = std::make_shared<SlowProvider>();
    ReadAhead ahead(inner, references(40), 4, 5);
    // Nothing taken yet: the window is read, and no more however long we wait.
    EXPECT_TRUE(eventually([&] { return inner->total() == 5; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(inner->total(), 5);
    EXPECT_TRUE(ahead.text(reference("p0")));
    EXPECT_TRUE(ahead.text(reference("p1")));
    EXPECT_TRUE(eventually([&] { return inner->total() == 7; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(inner->total(), 7);
}

TEST(ReadAheadTest, TheDriverReadsWhatNoWorkerStartedAndSkipsAhead) {
    auto inner = std::make_shared<SlowProvider>();
    ReadAhead ahead(inner, references(10), 1, 2);
    // p7 is beyond the window: the driver reads it itself, once.
    EXPECT_TRUE(ahead.text(reference("p7")));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(ahead.text(reference("p" + std::to_string(i))));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(inner->calls("p" + std::to_string(i)), i == 7 ? 2 : 1) << i;
}

TEST(ReadAheadTest, AStopStartsNoNewReadAndTheDestructorWaitsOnlyForReadsUnderWay) {
    auto inner = std::make_shared<SlowProvider>();
    inner->close();  // every read waits at the gate
    std::atomic<bool> stopped = false;
    auto ahead = std::make_unique<ReadAhead>(inner, references(50), 3, 50, [&] { return stopped.load(); });
    ASSERT_TRUE(eventually([&] { return inner->total() == 3; }));
    stopped = true;
    inner->open();
    ahead.reset();  // joins the workers
    // The three reads under way finished; at most one more was begun by a
    // worker that checked before the stop.
    EXPECT_LE(inner->total(), 6);
}

TEST(ReadAheadTest, AStopTokenEndsTheWorkersToo) {
    auto inner = std::make_shared<SlowProvider>();
    inner->delay = 5ms;
    std::stop_source stop;
    ReadAhead ahead(inner, references(100), 2, 100, {}, stop.get_token());
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
    std::this_thread::sleep_for(30ms);
    const int afterStop = inner->total();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(inner->total(), afterStop);
    EXPECT_LT(afterStop, 100);
}
