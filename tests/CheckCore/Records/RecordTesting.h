#pragma once
// Small helpers shared by the record tests: key sets of encoded objects,
// round trips through JSON text, the failure a decoder throws, and decoding
// a good encoding with one member changed.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuorlatSupport/Json.h"

namespace RecordTesting {

inline std::set<std::string> keysOf(const QuorlatSupport::Json& json) {
    std::set<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.insert(it.key());
    return keys;
}

// Encodes, writes as text, parses and decodes again, as a trail file would.
template <typename T>
T throughText(const T& value) {
    return QuorlatSupport::fromJSON<T>(QuorlatSupport::parseJson(QuorlatSupport::dumpJson(toJSON(value))));
}

template <typename T>
T decode(const char* text) {
    return QuorlatSupport::fromJSON<T>(QuorlatSupport::parseJson(text));
}

struct Failure {
    QuorlatSupport::JsonFailure failure;
    std::string message;
};

// The JsonError `f` throws, or nothing when it returns normally.
inline std::optional<Failure> failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const QuorlatSupport::JsonError& e) {
        return Failure{e.failure(), e.what()};
    }
    return std::nullopt;
}

// One change to a member of a good encoding and what decoding then does:
// fail with `failure`, or succeed when there is none.
struct MemberChange {
    const char* key;
    QuorlatSupport::Json value;  // null: remove the key
    std::optional<QuorlatSupport::JsonFailure> failure;
};

// Decodes `good` with each change applied in turn and checks the outcome;
// with `messageNamesKey`, a failure's message must also name the key.
template <typename T>
void expectDecodingAfterChanges(const QuorlatSupport::Json& good, const std::vector<MemberChange>& changes,
                                bool messageNamesKey = false) {
    for (const auto& c : changes) {
        QuorlatSupport::Json json = good;
        if (c.value.is_null())
            json.erase(c.key);
        else
            json[c.key] = c.value;
        auto failure = failureOf([&] { QuorlatSupport::fromJSON<T>(json); });
        if (c.failure) {
            ASSERT_TRUE(failure) << json;
            EXPECT_EQ(failure->failure, *c.failure) << json;
            if (messageNamesKey) {
                EXPECT_NE(failure->message.find(c.key), std::string::npos) << failure->message;
            }
        } else {
            EXPECT_FALSE(failure) << json;
        }
    }
}

// Text spellings of "é" that are canonically equivalent.
inline const std::string composedE = "\xC3\xA9";     // U+00E9
inline const std::string decomposedE = "e\xCC\x81";  // e + U+0301

}  // namespace RecordTesting
