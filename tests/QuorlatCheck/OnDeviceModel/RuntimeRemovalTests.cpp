// Removal of the installed model while the real on-device runtime generates
// from it: the store releases the runtime, which waits for the generation,
// and only then deletes the file.
#include <gtest/gtest.h>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaRuntime.h"
#include "tests/QuorlatCheck/OnDeviceModel/Runtime/Models.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using namespace QuorlatCheck;

namespace {

// The generation holds after its first prompt chunk until the test lets it
// go on; events keep the order in which things happened.
struct Held {
    // The one mutex guards the flags and the event list. changed is notified on every recorded
    // event, so each waiter can re-check its condition.
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool released = false;
    std::vector<std::string> events;

    void record(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    // Returns at once if the event has already been recorded, and otherwise blocks until it is.
    void waitFor(const std::string& event) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    // Gives the index of the event's first record. For an event never recorded it gives
    // events.size(), which is later than any recorded event.
    std::ptrdiff_t at(const std::string& event) {
        std::lock_guard lock(mutex);
        return std::find(events.begin(), events.end(), event) - events.begin();
    }
};

}  // namespace

TEST(JudgeModelStoreRuntime, RemoveWaitsForTheRuntimesGeneration) {
    using namespace ModelRuntimeTests;
    TestSupport::TempFolder folder{"quorlat-store-runtime"};
    JudgeModelStore::Environment e;
    e.folder = folder.path() / "models";
    fs::create_directories(e.folder);
    const fs::path modelFile = e.folder / "judge.gguf";
    fs::copy_file(scripted(ids({"{\"", "k", "\":", "6", "}"})), modelFile);
    // The entry's file name and size match the copied file, so the store reports the model as
    // installed, as asserted below.
    e.model = {"http://127.0.0.1:1/unused", "judge.gguf", fs::file_size(modelFile), std::string(64, 'a')};
    e.freeSpace = [] { return std::nullopt; };

    Held held;
    LlamaRuntime::Options options;
    options.threads = 1;
    // The first call records "generating" and then blocks the generation inside the runtime until
    // released is set. Any later call returns at once.
    options.promptProgress = [&](std::int64_t) {
        std::unique_lock lock(held.mutex);
        if (held.released) return;
        held.events.push_back("generating");
        held.changed.notify_all();
        held.changed.wait(lock, [&] { return held.released; });
    };
    LlamaRuntime runtime(options);
    // The store calls this during removal. unloadAndWait returns only after the held generation
    // has finished, so "runtime released" is recorded after "let go".
    e.releaseRuntime = [&] {
        runtime.unloadAndWait();
        held.record("runtime released");
    };
    JudgeModelStore store(e);
    ASSERT_EQ(store.state().phase, JudgeModelStore::Phase::installed);

    std::string answer;
    // The generation runs on its own thread because it blocks in promptProgress until the releaser
    // frees it.
    std::thread generation([&] { answer = runtime.generate(modelFile.string(), "s", "u", 20).text; });
    held.waitFor("generating");
    // Lets the generation go on once removal has begun.
    std::thread releaser([&] {
        held.waitFor("removing");
        std::lock_guard lock(held.mutex);
        held.events.push_back("let go");
        held.released = true;
        held.changed.notify_all();
    });
    // "removing" is recorded before remove() is called, so the generation is freed only after
    // removal has started. remove() meanwhile waits inside releaseRuntime.
    held.record("removing");
    store.remove();
    held.record("removed");
    releaser.join();
    generation.join();

    EXPECT_EQ(answer, "{\"k\":6}");
    // These checks prove the order: first the generation is let go, then the runtime finishes
    // unloading, and only then does remove() return, with the file deleted.
    EXPECT_LT(held.at("let go"), held.at("runtime released"));
    EXPECT_LT(held.at("runtime released"), held.at("removed"));
    EXPECT_FALSE(fs::exists(modelFile));
    EXPECT_EQ(store.state(), JudgeModelStore::State{});
    EXPECT_EQ(runtime.loadedPath(), std::nullopt);
}
