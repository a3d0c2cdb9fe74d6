/*
 * Runs a llama.cpp model on the CPU behind one worker thread. Every call that touches the model,
 * context or vocabulary is queued to Impl's loop, and through runAndWait it waits for its result,
 * so the handles are used on that thread alone. generate loads the model on first use or when the
 * path changes, builds the prompt tokens through PromptTemplate and decodes them in batches. It
 * then picks tokens greedily until an end-of-generation token, the token limit, a stop, or the
 * close of the first JSON object seen by JsonTracker. shutdown closes the queue, lets queued work
 * finish and frees the handles; the shared instance is never deleted and is shut down by an exit
 * hook.
 */
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaRuntime.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <thread>

#include <ggml-cpu.h>
#include <llama.h>

#include "QuorlatCheck/OnDeviceModel/Runtime/JsonTracker.h"
#include "QuorlatCheck/OnDeviceModel/Runtime/PromptTemplate.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// llama.cpp reports on standard error unless told otherwise; the runtime
// reports through its failures instead.
void quietLog(ggml_log_level, const char*, void*) {}

// Token attributes that never come out of the model: unknown, unused,
// control and user-defined.
constexpr int bannedAttributes =
    LLAMA_TOKEN_ATTR_UNKNOWN | LLAMA_TOKEN_ATTR_UNUSED | LLAMA_TOKEN_ATTR_CONTROL | LLAMA_TOKEN_ATTR_USER_DEFINED;

// One batch, freed on every way out.
class Batch {
public:
    // Token ids rather than embeddings, and one sequence per token; `slots` bounds how many tokens
    // one decode can hold.
    explicit Batch(int slots) : batch_(llama_batch_init(slots, 0, 1)) {}
    ~Batch() { llama_batch_free(batch_); }
    // Copies are deleted because two owners would free the same batch.
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    llama_batch& get() { return batch_; }

private:
    llama_batch batch_;
};

}  // namespace

struct LlamaRuntime::Impl {
    explicit Impl(Options options)
        : threadOverride(options.threads), promptProgress(std::move(options.promptProgress)) {}

    // The queue.
    std::mutex mutex;
    std::condition_variable wake;
    // Items run in order, one at a time, on the worker.
    std::deque<std::function<void()>> items;
    bool stopping = false;     // no new items; the worker ends when the queue is empty
    std::mutex shutdownMutex;  // serialises shutdowns; guards joined
    // Set once a shutdown has joined or detached the worker; any later shutdown returns at once.
    bool joined = false;
    std::thread worker;
    std::thread::id workerId;

    // Read at each load and run, so setThreads takes effect on the next generation; 0 or less
    // means the automatic count.
    std::atomic<int> threadOverride;
    // Counts every load attempt that passes the reuse check, failed attempts included.
    std::atomic<std::int64_t> loads{0};
    const std::function<void(std::int64_t)> promptProgress;

    // Touched only on the worker.
    llama_model* model = nullptr;
    llama_context* ctx = nullptr;
    // The context's worker threads, kept from one decode to the next;
    // without one ggml starts and joins its threads for every decode.
    ggml_threadpool* pool = nullptr;
    // The size of `pool`, so that useThreads rebuilds the pool only when the wanted count changes.
    int poolThreads = 0;
    const llama_vocab* vocab = nullptr;
    std::optional<std::string> loadedPath;
    // Token ids the sampler never picks; rebuilt at each load.
    std::vector<llama_token> banned;
    // User-defined token texts of two or more graphemes; plainPieces splits user text inside them,
    // so the tokenizer cannot produce such a token from user text.
    std::vector<std::string> literals;

    void start() {
        worker = std::thread([this] { loop(); });
        workerId = worker.get_id();
    }

    void loop() {
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !items.empty(); });
                // Returns only once stopping is set and the queue is empty, so items queued before
                // a shutdown still run.
                if (items.empty()) return;
                item = std::move(items.front());
                items.pop_front();
            }
            // Runs outside the lock, so submit is not blocked during a generation; runAndWait
            // items go through a packaged_task, which hands any exception to the waiting caller.
            item();
        }
    }

    bool onWorker() const { return std::this_thread::get_id() == workerId; }

    // Queues work; false when the runtime is shut down.
    bool submit(std::function<void()> item) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            items.push_back(std::move(item));
        }
        wake.notify_one();
        return true;
    }

    // Runs work on the worker and waits for its result (directly when
    // already on the worker, which must never wait on itself).
    template <typename Result>
    Result runAndWait(std::function<Result()> work) {
        // A call made from inside a running item would otherwise queue behind itself and never
        // return.
        if (onWorker()) return work();
        // A shared_ptr because std::function needs a copyable callable, and a packaged_task can
        // only be moved.
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> result = task->get_future();
        // Once stopping is set nothing is queued, and the caller gets Cancelled instead of a
        // future that never completes.
        if (!submit([task] { (*task)(); })) throw QuorlatSupport::Cancelled();
        // Rethrows whatever the work threw, such as an Error from load.
        return result.get();
    }

    void shutdown() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // Wakes an idle worker so that it sees stopping and returns once the queue is empty.
        wake.notify_one();
        // Taken after the queue is closed, so concurrent shutdowns (the destructor and the exit
        // hook) end the worker only once.
        std::lock_guard guard(shutdownMutex);
        if (joined) return;
        joined = true;
        if (onWorker()) {
            // The exit hook ran on the worker: free here, never wait on
            // this thread itself; it ends on its own.
            release();
            worker.detach();
            return;
        }
        // Queued items, a generation in progress among them, run to their
        // end before the worker returns.
        worker.join();
        release();  // the worker has ended: nothing else touches the handles
    }

    // --- On the worker ---

    void release() {
        // The context is freed before the pool it uses and before the model it was made from.
        if (ctx) llama_free(ctx);
        if (pool) ggml_threadpool_free(pool);
        if (model) llama_model_free(model);
        ctx = nullptr;
        pool = nullptr;
        poolThreads = 0;
        model = nullptr;
        vocab = nullptr;
        loadedPath.reset();
    }

    // Counts the processors this process may run on, not every processor in the machine.
    int threads() const { return threadCount(activeProcessors(), threadOverride.load()); }

    // Gives the context `count` generation and batch threads, from a pool
    // of that size that lives as long as the context.
    void useThreads(int count) {
        // The same size keeps the current pool attached.
        if (pool && poolThreads == count) return;
        // Detached before the old pool is freed, so the context never refers to a freed pool.
        llama_detach_threadpool(ctx);
        if (pool) ggml_threadpool_free(pool);
        ggml_threadpool_params params = ggml_threadpool_params_default(count);
        pool = ggml_threadpool_new(&params);
        poolThreads = count;
        llama_set_n_threads(ctx, count, count);
        llama_attach_threadpool(ctx, pool, nullptr);
    }

    void load(const std::string& path);

    // The bytes of one token's text (special tokens rendered, no stripping).
    std::string piece(llama_token token) const {
        // A first try with pieceBuffer bytes; a negative result is the needed length, negated.
        std::string bytes(pieceBuffer, '\0');
        std::int32_t n = llama_token_to_piece(vocab, token, bytes.data(), pieceBuffer, 0, true);
        if (n < 0) {
            // Longer than the buffer: llama.cpp says how long; read it again.
            bytes.assign(static_cast<std::size_t>(-n), '\0');
            n = llama_token_to_piece(vocab, token, bytes.data(), -n, 0, true);
        }
        // Zero, or a second failure, gives an empty piece.
        if (n <= 0) return {};
        bytes.resize(static_cast<std::size_t>(n));
        return bytes;
    }

    void tokenizeInto(std::vector<llama_token>& out, std::string_view text, bool addSpecial, bool parseSpecial) const {
        if (text.empty()) return;
        // room is the byte count plus 16 for added special tokens; a result below 1 adds nothing
        // to `out`.
        const std::size_t room = text.size() + 16;
        std::vector<llama_token> ids(room);
        const std::int32_t n = llama_tokenize(vocab, text.data(), static_cast<std::int32_t>(text.size()), ids.data(),
                                              static_cast<std::int32_t>(room), addSpecial, parseSpecial);
        if (n < 1) return;
        out.insert(out.end(), ids.begin(), ids.begin() + n);
    }

    std::vector<llama_token> tokens(const std::vector<PromptTemplate::Segment>& segments) const {
        std::vector<llama_token> out;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto& segment = segments[i];
            if (segment.isTemplate) {
                // Only the first segment gets the beginning-of-text tokens; template segments
                // parse special-token text, so their markers become control tokens.
                tokenizeInto(out, segment.text, i == 0, true);
            } else {
                // System and user text is tokenized with special parsing off, so marker text
                // inside it stays plain, and it is first split by plainPieces.
                for (std::string_view piece : plainPieces(segment.text, literals))
                    tokenizeInto(out, piece, false, false);
            }
        }
        return out;
    }

    std::string chatTemplate() const {
        const char* text = llama_model_chat_template(model, nullptr);
        return text ? std::string(text) : std::string();
    }

    std::vector<llama_token> promptOf(const std::string& system, const std::string& user) const {
        // Also covers calls after an unload, which clears these handles.
        if (!ctx || !vocab) throw Error(Failure::modelLoadFailed, "no model is loaded");
        const std::string own = chatTemplate();
        return tokens(PromptTemplate::prompt(PromptTemplate::filled(own), own, system, user));
    }

    Generation run(const std::string& system, const std::string& user, std::int64_t maxTokens,
                   const std::stop_token& stop);
};

void LlamaRuntime::Impl::load(const std::string& path) {
    // The same path with a live context is reused, so a generate for each check does not reload
    // the file.
    if (loadedPath && *loadedPath == path && ctx) return;
    release();
    // The log hook is process-wide and is set once, before the first load.
    static std::once_flag quiet;
    std::call_once(quiet, [] { llama_log_set(quietLog, nullptr); });
    llama_backend_init();
    ++loads;

    llama_model_params modelParams = llama_model_default_params();
    // CPU only: no layers are offloaded.
    modelParams.n_gpu_layers = 0;
    llama_model* loaded = llama_model_load_from_file(path.c_str(), modelParams);
    if (!loaded) throw Error(Failure::modelLoadFailed, "cannot load the model file " + path);

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = contextLength;
    contextParams.n_batch = batchSize;
    contextParams.n_threads = threads();
    contextParams.n_threads_batch = contextParams.n_threads;
    llama_context* context = llama_init_from_model(loaded, contextParams);
    if (!context) {
        // The model is freed here because it is not yet in the members that release frees.
        llama_model_free(loaded);
        throw Error(Failure::contextInitFailed, "cannot make an inference context for " + path);
    }
    // The members are set only after both steps succeed, so a failed load leaves nothing loaded,
    // since release ran above.
    model = loaded;
    ctx = context;
    vocab = llama_model_get_vocab(model);
    loadedPath = path;

    banned.clear();
    literals.clear();
    const std::int32_t size = llama_vocab_n_tokens(vocab);
    // One pass over the whole vocabulary at each load.
    for (llama_token id = 0; id < size; ++id) {
        const int attributes = llama_vocab_get_attr(vocab, id);
        // End-of-generation tokens stay pickable even when their attributes are banned, because
        // picking one ends the generation.
        if ((attributes & bannedAttributes) && !llama_vocab_is_eog(vocab, id)) banned.push_back(id);
        if (attributes & LLAMA_TOKEN_ATTR_USER_DEFINED) {
            std::string text = QuorlatSupport::sanitizeUTF8(piece(id));
            // A single-grapheme literal is not kept: cutting text after its first grapheme could
            // not split it.
            if (QuorlatSupport::graphemeCount(text) >= 2) literals.push_back(std::move(text));
        }
    }
}

LlamaRuntime::Generation LlamaRuntime::Impl::run(const std::string& system, const std::string& user,
                                                 std::int64_t maxTokens, const std::stop_token& stop) {
    const std::vector<llama_token> prompt = promptOf(system, user);
    if (prompt.empty()) throw Error(Failure::decodeFailed, "the prompt gave no tokens");
    const auto n = static_cast<std::int64_t>(prompt.size());
    if (n > longestPrompt)
        throw Error(Failure::promptTooLong,
                    "the prompt has " + std::to_string(n) + " tokens, more than " + std::to_string(longestPrompt));
    // New tokens are capped by what is left below tokenCeiling. For example, if 100 are left and
    // maxTokens is 200, then 100 are allowed; a negative maxTokens or an exhausted ceiling gives
    // 0.
    const std::int64_t newTokens = std::max<std::int64_t>(0, std::min<std::int64_t>(maxTokens, tokenCeiling - n));

    // The thread count is read again at each run, so a setThreads call or an affinity change
    // applies here.
    useThreads(threads());

    Generation result;
    result.promptTokens = n;
    // Clears the whole KV memory, data included, so each run starts at position 0 with nothing
    // from earlier runs.
    llama_memory_clear(llama_get_memory(ctx), true);
    Batch batch(batchSize);
    llama_batch& b = batch.get();

    const auto promptStart = Clock::now();
    // The prompt goes in slices of batchSize; only its very last token asks for logits, which the
    // first generation step reads with index -1.
    for (std::int64_t k = 0; k < n; k += batchSize) {
        const std::int64_t count = std::min<std::int64_t>(batchSize, n - k);
        b.n_tokens = static_cast<std::int32_t>(count);
        for (std::int64_t j = 0; j < count; ++j) {
            b.token[j] = prompt[static_cast<std::size_t>(k + j)];
            b.pos[j] = static_cast<llama_pos>(k + j);
            b.n_seq_id[j] = 1;
            b.seq_id[j][0] = 0;
            b.logits[j] = k + j == n - 1;
        }
        if (llama_decode(ctx, b) != 0) throw Error(Failure::decodeFailed, "decoding the prompt failed");
        // Called on the worker with the number of prompt tokens decoded so far.
        if (promptProgress) promptProgress(k + count);
        // A stop is honoured between slices, never inside a decode.
        QuorlatSupport::throwIfCancelled(stop);
    }
    result.promptSeconds = secondsSince(promptStart);

    const auto generateStart = Clock::now();
    const std::int32_t vocabSize = llama_vocab_n_tokens(vocab);
    std::string answer;
    JsonTracker tracker;
    for (std::int64_t generated = 0; generated < newTokens; ++generated) {
        QuorlatSupport::throwIfCancelled(stop);
        // -1 reads the logits of the last token of the previous decode.
        float* logits = llama_get_logits_ith(ctx, -1);
        if (!logits) throw Error(Failure::decodeFailed, "no logits for the last position");
        const llama_token next = greedy(logits, vocabSize, banned);
        // The end token is not added to the answer.
        if (llama_vocab_is_eog(vocab, next)) break;
        const std::string bytes = piece(next);
        answer += bytes;
        ++result.generatedTokens;
        // The token that closes the object stays in the answer but is not decoded; the loop ends
        // at once.
        if (tracker.feed(bytes)) break;

        b.n_tokens = 1;
        b.token[0] = next;
        // Positions continue after the prompt, so the first generated token sits at position n.
        b.pos[0] = static_cast<llama_pos>(n + generated);
        b.n_seq_id[0] = 1;
        b.seq_id[0][0] = 0;
        b.logits[0] = true;
        if (llama_decode(ctx, b) != 0) throw Error(Failure::decodeFailed, "decoding a generated token failed");
    }
    result.generateSeconds = secondsSince(generateStart);

    // A token limit can cut a multi-byte character: no trailing U+FFFD.
    std::string text = QuorlatSupport::sanitizeUTF8(answer);
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    // Repeats, so every trailing replacement character is dropped.
    while (text.size() >= replacement.size() && text.compare(text.size() - 3, 3, replacement) == 0)
        text.resize(text.size() - 3);
    result.text = std::move(text);
    return result;
}

LlamaRuntime::LlamaRuntime() : LlamaRuntime(Options{}) {}

LlamaRuntime::LlamaRuntime(Options options) : impl_(std::make_unique<Impl>(std::move(options))) { impl_->start(); }

LlamaRuntime::~LlamaRuntime() { impl_->shutdown(); }

namespace {
std::atomic<LlamaRuntime*> sharedInstance{nullptr};
std::atomic<bool> exitHookRegistered{false};
void shutdownShared() {
    if (LlamaRuntime* runtime = sharedInstance.load()) runtime->shutdown();
}
}  // namespace

LlamaRuntime& LlamaRuntime::shared() {
    // Never destroyed: the exit hook releases the model while llama.cpp's
    // own globals are still alive.
    static LlamaRuntime* instance = [] {
        auto* runtime = new LlamaRuntime();
        // Published so that generate can recognise the shared instance and the exit hook can reach
        // it.
        sharedInstance = runtime;
        return runtime;
    }();
    return *instance;
}

LlamaRuntime::Generation LlamaRuntime::generate(const std::string& modelPath, const std::string& system,
                                                const std::string& user, std::int64_t maxTokens, std::stop_token stop) {
    const bool isShared = this == sharedInstance.load();
    return impl_->runAndWait<Generation>([&, isShared] {
        // The first load of the shared runtime registers the exit hook.
        if (isShared && !exitHookRegistered.exchange(true)) std::atexit(shutdownShared);
        impl_->load(modelPath);
        return impl_->run(system, user, maxTokens, stop);
    });
}

std::vector<std::int32_t> LlamaRuntime::promptTokens(const std::string& modelPath, const std::string& system,
                                                     const std::string& user) {
    return impl_->runAndWait<std::vector<std::int32_t>>([&] {
        impl_->load(modelPath);
        return impl_->promptOf(system, user);
    });
}

// Off the worker, the release is queued behind any waiting work, so a generation already queued
// finishes first, and the call returns without waiting.
void LlamaRuntime::unload() {
    if (impl_->onWorker()) {
        impl_->release();
        return;
    }
    impl_->submit([this] { impl_->release(); });
}

void LlamaRuntime::unloadAndWait() {
    try {
        impl_->runAndWait<bool>([this] {
            impl_->release();
            return true;
        });
    } catch (const QuorlatSupport::Cancelled&) {
        // Shut down already: nothing is loaded.
    }
}

void LlamaRuntime::shutdown() { impl_->shutdown(); }

// A plain atomic store; the worker reads it at the next load or run.
void LlamaRuntime::setThreads(int threads) { impl_->threadOverride = threads; }

// Read straight from the atomic, without waiting for the worker.
std::int64_t LlamaRuntime::loadCount() const { return impl_->loads; }

std::optional<std::string> LlamaRuntime::loadedPath() {
    try {
        // Goes through the queue because loadedPath is touched only on the worker.
        return impl_->runAndWait<std::optional<std::string>>([this] { return impl_->loadedPath; });
    } catch (const QuorlatSupport::Cancelled&) {
        return std::nullopt;
    }
}

int LlamaRuntime::activeProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed affinity query counts as one processor.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// For example, 8 active processors and no override give 6; 3 give 2; 1 gives 1, because the min
// caps the 2; an override of 16 on 8 processors gives 8.
int LlamaRuntime::threadCount(int active, int override) {
    active = std::max(1, active);
    const int wanted = override > 0 ? override : std::max(2, active - 2);
    return std::min(wanted, active);
}

// Cuts the text just after the first grapheme of the earliest literal, so no piece holds a whole
// literal, and repeats on the rest. For example, the literal "<x>" in "a<x>b" gives "a<" and
// "x>b". On a tie, the literal earlier in the list wins.
std::vector<std::string_view> LlamaRuntime::plainPieces(std::string_view text,
                                                        const std::vector<std::string>& literals) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        std::size_t earliest = std::string_view::npos;
        std::size_t firstLength = 0;
        for (const std::string& literal : literals) {
            if (literal.empty()) continue;
            const std::size_t at = text.find(literal);
            if (at < earliest) {
                earliest = at;
                firstLength = QuorlatSupport::graphemePrefix(literal, 1).size();
            }
        }
        if (earliest == std::string_view::npos) break;
        // At least one byte is cut, so the loop always advances.
        const std::size_t cut = earliest + std::max<std::size_t>(1, firstLength);
        pieces.push_back(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    if (!text.empty()) pieces.push_back(text);
    return pieces;
}

namespace {

// Four floats, one SIMD register on every target the library is built for.
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));
constexpr std::int32_t laneCount = 4;
// Four vectors make a block: each step of the block loops covers 16 floats.
constexpr std::int32_t blockLength = 4 * laneCount;

Lanes loadLanes(const float* at) {
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

// The larger per lane; a NaN in `value` never wins.
Lanes largerOf(Lanes value, Lanes top) { return value > top ? value : top; }

bool anyLane(LaneMask mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

}  // namespace

std::int32_t LlamaRuntime::greedy(float* logits, std::int32_t vocabSize, const std::vector<std::int32_t>& banned) {
    // Writes into the caller's logits: each banned id in range becomes minus infinity, and ids
    // outside 0 to vocabSize are ignored.
    for (std::int32_t id : banned)
        if (id >= 0 && id < vocabSize) logits[id] = -std::numeric_limits<float>::infinity();
    // The pick of a scan that keeps the first strictly larger value, in two
    // vector passes: the largest value, then where it first occurs. A NaN
    // never wins, and a NaN first logit keeps the pick at 0.
    if (vocabSize <= 1 || std::isnan(logits[0])) return 0;
    // The scan starts from entry 0, so a tie keeps the lowest id.
    float largest = logits[0];
    std::int32_t id = 0;
    if (vocabSize >= blockLength) {
        // Four running maxima side by side, so that the comparisons of a
        // block do not wait on one another.
        Lanes top0 = Lanes{} + largest, top1 = top0, top2 = top0, top3 = top0;
        for (; id + blockLength <= vocabSize; id += blockLength) {
            top0 = largerOf(loadLanes(logits + id), top0);
            top1 = largerOf(loadLanes(logits + id + laneCount), top1);
            top2 = largerOf(loadLanes(logits + id + 2 * laneCount), top2);
            top3 = largerOf(loadLanes(logits + id + 3 * laneCount), top3);
        }
        // The 16 lane maxima fold into `largest`; the scalar loop below covers the last vocabSize
        // mod 16 entries.
        for (const Lanes& lanes : {top0, top1, top2, top3})
            for (int j = 0; j < laneCount; ++j)
                if (lanes[j] > largest) largest = lanes[j];
    }
    for (; id < vocabSize; ++id)
        if (logits[id] > largest) largest = logits[id];

    // `largest` was taken from the array and is not NaN, so some block or the tail holds an equal
    // value.
    const Lanes wanted = Lanes{} + largest;
    id = 0;
    for (; id + blockLength <= vocabSize; id += blockLength) {
        const LaneMask found = (loadLanes(logits + id) == wanted) | (loadLanes(logits + id + laneCount) == wanted) |
                               (loadLanes(logits + id + 2 * laneCount) == wanted) |
                               (loadLanes(logits + id + 3 * laneCount) == wanted);
        // Stops at the first block holding the value, and the scalar loop then finds its exact
        // index, in the tail when no whole block holds it. For example, with 40 entries and the
        // maximum at 35, the blocks at 0 and 16 miss, the loop ends at 32, and the scan stops at
        // 35.
        if (anyLane(found)) break;
    }
    while (logits[id] != largest) ++id;
    return id;
}

}  // namespace QuorlatCheck
