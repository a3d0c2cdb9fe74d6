// generate --model FILE --system TEXT [--threads N] [--max-tokens N]: one
// answer of the on-device runtime to the user text on standard input;
// prints {"text", "promptTokens", "generatedTokens", "promptSeconds",
// "generateSeconds"}. Threads: 0 or absent follows the runtime's rule.
#include <charconv>

#include "../Probe.h"
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaRuntime.h"

namespace {

std::int64_t count(const std::string& option, const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        throw Probe::UsageError(option + " needs a count, not " + text);
    return value;
}

Probe::Command generate("generate", "generate --model FILE --system TEXT [--threads N] [--max-tokens N] < USER",
                        [](const Probe::Args& args) {
                            const std::string* model = nullptr;
                            const std::string* system = nullptr;
                            std::int64_t threads = 0;
                            std::int64_t maxTokens = 512;
                            for (std::size_t i = 0; i < args.size(); ++i) {
                                if (args[i] == "--model" && i + 1 < args.size())
                                    model = &args[++i];
                                else if (args[i] == "--system" && i + 1 < args.size())
                                    system = &args[++i];
                                else if (args[i] == "--threads" && i + 1 < args.size())
                                    threads = count(args[i], args[i + 1]), ++i;
                                else if (args[i] == "--max-tokens" && i + 1 < args.size())
                                    maxTokens = count(args[i], args[i + 1]), ++i;
                                else
                                    throw Probe::UsageError("unexpected argument " + args[i]);
                            }
                            if (!model || !system) throw Probe::UsageError("expected --model FILE and --system TEXT");
                            const std::string user = Probe::readInput(nullptr);

                            QuorlatCheck::LlamaRuntime::Options options;
                            options.threads = static_cast<int>(std::min<std::int64_t>(threads, 1024));
                            QuorlatCheck::LlamaRuntime runtime(options);
                            const auto generation = runtime.generate(*model, *system, user, maxTokens);
                            QuorlatSupport::Json out = QuorlatSupport::Json::object();
                            out["text"] = generation.text;
                            out["promptTokens"] = generation.promptTokens;
                            out["generatedTokens"] = generation.generatedTokens;
                            out["promptSeconds"] = generation.promptSeconds;
                            out["generateSeconds"] = generation.generateSeconds;
                            Probe::printJson(out);
                            return 0;
                        });

}  // namespace
