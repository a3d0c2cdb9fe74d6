// own-key-body [FILE] [--model M] [--no-fallbacks]: the request body of a
// prompt ({"system", "papers", "question", "schema"} from a file or standard
// input; "schema" is JSON text or a JSON value) and its hash.
// own-key-send [FILE] --service URL [--model M] [--no-fallbacks]
// [--answers FILE] [--key-file PATH] [--attempts N]: sends the prompt to a
// Messages service at URL with the key from ANTHROPIC_API_KEY or the key
// file, through a stored-answers file when one is named, and prints the
// reply with its hash. The key is never printed.
#include <cstdlib>
#include <map>

#include "../Probe.h"

extern char** environ;

namespace {

using namespace CheckCore;

struct Options {
    const std::string* input = nullptr;
    std::string model = std::string(AnthropicMessages::defaultModel);
    bool fallbacks = true;
    std::optional<std::string> service;
    std::optional<std::string> answers;
    std::optional<std::string> keyFile;
    int attempts = 5;
};

Options parse(const Probe::Args& args, bool sending) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw Probe::UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--model")
            o.model = value();
        else if (a == "--no-fallbacks")
            o.fallbacks = false;
        else if (sending && a == "--service")
            o.service = value();
        else if (sending && a == "--answers")
            o.answers = value();
        else if (sending && a == "--key-file")
            o.keyFile = value();
        else if (sending && a == "--attempts") {
            const std::string& n = value();
            char* end = nullptr;
            long v = std::strtol(n.c_str(), &end, 10);
            if (n.empty() || *end || v < 1 || v > 20) throw Probe::UsageError("--attempts takes 1 to 20");
            o.attempts = static_cast<int>(v);
        } else if (a.rfind("--", 0) == 0)
            throw Probe::UsageError("unknown option " + a);
        else if (!o.input)
            o.input = &a;
        else
            throw Probe::UsageError("too many arguments");
    }
    if (sending && !o.service) throw Probe::UsageError("--service URL is required");
    return o;
}

OwnKeyPrompt readPrompt(const std::string* path) {
    const QuorlatSupport::Json json = QuorlatSupport::parseJson(Probe::readInput(path));
    QuorlatSupport::JsonReader r(json, "prompt");
    const QuorlatSupport::Json& schema = r.require("schema");
    return OwnKeyPrompt{r.string("system"), r.strings("papers"), r.string("question"),
                        schema.is_string() ? schema.get<std::string>() : QuorlatSupport::dumpJson(schema)};
}

std::shared_ptr<AnthropicMessages> dialectOf(const Options& o) {
    auto dialect = std::dynamic_pointer_cast<AnthropicMessages>(ownKeyDialect("anthropic", o.model));
    dialect->usesFallbacks = o.fallbacks;
    return dialect;
}

Probe::Command body("own-key-body", "own-key-body [FILE] [--model M] [--no-fallbacks]", [](const Probe::Args& args) {
    const Options o = parse(args, false);
    const std::string bytes = dialectOf(o)->body(readPrompt(o.input));
    Probe::printJson(QuorlatSupport::Json{{"body", bytes}, {"hash", OwnKeyBody::hash(bytes)}});
    return 0;
});

Probe::Command send(
    "own-key-send",
    "own-key-send [FILE] --service URL [--model M] [--no-fallbacks] [--answers FILE] [--key-file PATH] [--attempts N]",
    [](const Probe::Args& args) {
        const Options o = parse(args, true);
        const OwnKeyPrompt prompt = readPrompt(o.input);
        auto dialect = dialectOf(o);
        dialect->baseURL = *o.service;

        std::map<std::string, std::string> environment;
        for (char** e = environ; e && *e; ++e) {
            std::string entry = *e;
            const auto eq = entry.find('=');
            if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        const char* home = std::getenv("HOME");
        const std::filesystem::path keyFile =
            o.keyFile ? std::filesystem::path(*o.keyFile) : OwnKeyCredentials::keyFile(home ? home : "");
        OwnKeySecret secret(OwnKeyCredentials::load(environment, keyFile));

        OwnKeyRetry retry;
        retry.maxAttempts = o.attempts;
        auto client =
            std::make_shared<OwnKeyHTTPClient>(dialect, std::move(secret), OwnKeyHTTPClient::makeSession(600), retry);
        std::shared_ptr<OwnKeyTransport> transport = client;
        if (o.answers)
            transport = std::make_shared<OwnKeyAnswerCache>(std::make_shared<OwnKeyAnswerStore>(*o.answers), client);
        const std::string bytes = dialect->body(prompt);
        const OwnKeyReply reply = transport->send(bytes, {});
        QuorlatSupport::Json out = toJSON(reply);
        out["from_cache"] = reply.fromCache;
        Probe::printJson(QuorlatSupport::Json{{"hash", OwnKeyBody::hash(bytes)}, {"reply", out}});
        return 0;
    });

}  // namespace
