#pragma once
// A strict layer over nlohmann-json. Outside data never makes it throw
// anything but QuorlatSupport::JsonError; integers must be integers (no silent
// truncation of 3.5 or 1e300); non-finite numbers are never written.
// Objects keep their keys sorted, so every dump has sorted keys.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/JsonText.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatSupport {

using Json = nlohmann::json;

enum class JsonFailure {
    invalidJSON,      // the text is not JSON
    keyNotFound,      // a required key is missing (or null)
    typeMismatch,     // a value has the wrong JSON type
    dataCorrupted,    // a value has the right type but cannot be used
    nonFiniteNumber,  // encoding met NaN or an infinity
};
using JsonError = Error<JsonFailure>;

// Parses a whole text; throws JsonError(invalidJSON) with the parser's message.
Json parseJson(std::string_view text);
// A value kept as text (JsonText) read back.
Json parseJson(const JsonText& text);
// Like parseJson, but returns nothing instead of throwing.
std::optional<Json> tryParseJson(std::string_view text) noexcept;

struct DumpOptions {
    int indent = -1;  // -1: compact
};
// Serialises with sorted keys; malformed UTF-8 in strings is replaced;
// throws JsonError(nonFiniteNumber) when any number is NaN or infinite.
std::string dumpJson(const Json& value, DumpOptions options = {});

// A value as compact text, to be carried through unread.
JsonText jsonText(const Json& value);

// A finite number as JSON; throws JsonError(nonFiniteNumber) otherwise.
Json finiteNumber(double value, std::string_view what = "number");

// Writes an optional member only when it is present (absent optionals are
// left out, never written as null).
template <typename T>
void putOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// Value readers for a single JSON value; `what` names it in errors.
std::string asString(const Json& v, std::string_view what);
std::int64_t asInteger(const Json& v, std::string_view what);
double asNumber(const Json& v, std::string_view what);
bool asBoolean(const Json& v, std::string_view what);
std::vector<std::string> asStrings(const Json& v, std::string_view what);

// Reads the members of one JSON object. Missing and null optional keys read
// as absent; a missing or null required key is keyNotFound; every error
// message names the key.
class JsonReader {
public:
    // Throws typeMismatch when `value` is not an object.
    JsonReader(const Json& value, std::string_view context);

    bool has(std::string_view key) const;          // present and not null
    const Json* find(std::string_view key) const;  // nullptr when missing or null
    const Json& require(std::string_view key) const;

    std::string string(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    std::vector<std::string> strings(std::string_view key) const;
    std::optional<std::vector<std::string>> optionalStrings(std::string_view key) const;
    std::vector<std::int64_t> integers(std::string_view key) const;
    std::optional<std::vector<std::int64_t>> optionalIntegers(std::string_view key) const;

    // A list of records decoded with `decode`; the whole read fails when one
    // element fails.
    template <typename T, typename Decode>
    std::vector<T> list(std::string_view key, Decode decode) const {
        const Json& v = require(key);
        return decodeList<T>(v, key, decode);
    }
    template <typename T, typename Decode>
    std::optional<std::vector<T>> optionalList(std::string_view key, Decode decode) const {
        const Json* v = find(key);
        if (!v) return std::nullopt;
        return decodeList<T>(*v, key, decode);
    }
    template <typename T, typename Decode>
    T object(std::string_view key, Decode decode) const {
        return decode(require(key));
    }
    template <typename T, typename Decode>
    std::optional<T> optionalObject(std::string_view key, Decode decode) const {
        const Json* v = find(key);
        if (!v) return std::nullopt;
        return decode(*v);
    }

    std::string where(std::string_view key) const;

private:
    template <typename T, typename Decode>
    std::vector<T> decodeList(const Json& v, std::string_view key, Decode decode) const {
        if (!v.is_array()) throw JsonError(JsonFailure::typeMismatch, where(key) + ": expected an array");
        std::vector<T> out;
        out.reserve(v.size());
        for (const Json& e : v) out.push_back(decode(e));
        return out;
    }

    const Json& value_;
    std::string context_;
};

// An enumeration value as its raw-value text (QuorlatSupport/RawValue.h).
template <typename E>
Json rawValueJSON(E value) {
    return Json(std::string(rawValue(value)));
}

// Reads a JSON string holding one of the raw values; dataCorrupted otherwise.
template <typename E>
E rawValueFromJSON(const Json& v, std::string_view what) {
    std::string raw = asString(v, what);
    if (auto e = fromRawValue<E>(raw)) return *e;
    throw JsonError(JsonFailure::dataCorrupted, std::string(what) + ": unknown value \"" + raw + "\"");
}

}  // namespace QuorlatSupport

template <>
struct QuorlatSupport::RawValues<QuorlatSupport::JsonFailure> {
    using V = QuorlatSupport::JsonFailure;
    static constexpr std::array<std::pair<V, std::string_view>, 5> table{{
        {V::invalidJSON, "invalidJSON"},
        {V::keyNotFound, "keyNotFound"},
        {V::typeMismatch, "typeMismatch"},
        {V::dataCorrupted, "dataCorrupted"},
        {V::nonFiniteNumber, "nonFiniteNumber"},
    }};
};
