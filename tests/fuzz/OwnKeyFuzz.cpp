// The own-key readers on one body: the service's reply under a success and
// an error status (from the first byte), the stored-answers file, and the
// ordered writer's string escaping.
// Replies are untrusted: reading throws nothing but OwnKeyError; an error
// text never holds the key, whatever the body quotes, and is at most 300
// characters; an answers file that decodes survives its own encoding; an
// escaped text reads back as itself.
#include "FuzzTarget.h"

#include "CheckCore/Judges/AnthropicMessages.h"
#include "CheckCore/Judges/JSONForms.h"
#include "CheckCore/Judges/OrderedJSON.h"
#include "CheckCore/Judges/OwnKeyAnswerCache.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/JsonForm.h"
#include "QuorlatSupport/Unicode.h"

namespace {

using namespace CheckCore;

constexpr const char* key = "sk-ant-api03-FUZZKEY0123456789";

// The body with every "@" replaced by the key, so that the fuzzer can
// quote the key anywhere without having to find it.
std::string withKey(std::string_view data) {
    std::string out;
    for (char c : data) {
        if (c == '@')
            out += key;
        else
            out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    const int status = data[0] < 128 ? 200 : 400 + data[0] % 200;
    const std::string body = withKey(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    const AnthropicMessages dialect;
    const auto secret = OwnKeySecret::unchanged(key);
    try {
        const OwnKeyReply reply = dialect.reply(status, {}, body, &secret);
        Fuzz::require(status < 300, "only a success status gives a reply");
        Fuzz::require(reply.stop == OwnKeyReply::Stop::refused ? !reply.text.has_value() : reply.text.has_value(),
                      "a refusal and only a refusal has no text");
        Fuzz::require(QuorlatSupport::fromJSON<OwnKeyReply>(toJSON(reply)) == reply, "a reply survives its JSON form");
    } catch (const OwnKeyError& e) {
        const std::string all = std::string(e.what()) + e.type().value_or("");
        Fuzz::require(all.find(key) == std::string::npos, "error texts never hold the key");
        Fuzz::require(QuorlatSupport::isValidUTF8(e.message()), "error texts are UTF-8");
        Fuzz::require(QuorlatSupport::graphemeCount(e.message()) <= 300, "error texts are cut to 300 characters");
        Fuzz::require(e.failure() == OwnKeyError::Failure::http || status < 300, "error statuses give http errors");
    }

    if (auto answers = OwnKeyAnswerStore::decode(body)) {
        const std::string encoded = OwnKeyAnswerStore::encode(*answers);
        auto again = OwnKeyAnswerStore::decode(encoded);
        Fuzz::require(again && *again == *answers, "an answers file survives its own encoding");
    }

    if (QuorlatSupport::isValidUTF8(body)) {
        std::string escaped;
        OrderedJSON::writeString(body, escaped);
        auto parsed = QuorlatSupport::tryParseJson(escaped);
        Fuzz::require(parsed && parsed->is_string() && parsed->get<std::string>() == body,
                      "an escaped text reads back as itself");
    }
    return 0;
}
