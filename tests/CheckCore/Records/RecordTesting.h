#pragma once
// Small helpers shared by the record tests: key sets of encoded objects,
// round trips through JSON text, and the failure a decoder throws.

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ReferenceHealth/Support/Json.h"

namespace RecordTesting {

inline std::set<std::string> keysOf(const Support::Json& json) {
    std::set<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.insert(it.key());
    return keys;
}

// Encodes, writes as text, parses and decodes again, as a trail file would.
template <typename T>
T throughText(const T& value) {
    return T::fromJSON(Support::parseJson(Support::dumpJson(value.toJSON())));
}

template <typename T>
T decode(const char* text) {
    return T::fromJSON(Support::parseJson(text));
}

struct Failure {
    Support::JsonFailure failure;
    std::string message;
};

// The JsonError `f` throws, or nothing when it returns normally.
inline std::optional<Failure> failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Support::JsonError& e) {
        return Failure{e.failure(), e.what()};
    }
    return std::nullopt;
}

// Text spellings of "é" that are canonically equivalent.
inline const std::string composedE = "\xC3\xA9";     // U+00E9
inline const std::string decomposedE = "e\xCC\x81";  // e + U+0301

}  // namespace RecordTesting
