/*
 * Wraps the nlohmann Json type with conversions that report every failure as a JsonError carrying
 * a JsonFailure kind and a message. Parsing turns library exceptions into invalidJSON, and dumping
 * first rejects non-finite floats anywhere in the tree. The as* helpers check a value's type
 * before reading it. JsonReader sits on one object and labels each failing key as context."key".
 * It treats a key whose value is null exactly like a missing key: required accessors throw
 * keyNotFound, and optional ones return nullopt.
 */
#include "QuorlatSupport/Json.h"

#include <cmath>
#include <limits>

namespace QuorlatSupport {

// Any exception from the parser becomes invalidJSON, with the parser's own message appended.
Json parseJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        throw JsonError(JsonFailure::invalidJSON, std::string("not valid JSON: ") + e.what());
    }
}

Json parseJson(const JsonText& text) { return parseJson(std::string_view(text.text())); }

JsonText jsonText(const Json& value) { return JsonText(dumpJson(value)); }

// Same parse as parseJson, but every failure, of any exception type, collapses to nullopt, so
// callers that only need a yes or no never see an exception.
std::optional<Json> tryParseJson(std::string_view text) noexcept {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// Walks the whole tree, both array elements and object values. A single NaN or infinity deep
// inside would otherwise be written by the library as null and read back as a different value.
void requireFinite(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_float:
            if (!std::isfinite(v.get<double>()))
                throw JsonError(JsonFailure::nonFiniteNumber, "a number to be written is not finite");
            break;
        case Json::value_t::array:
        case Json::value_t::object:
            for (const auto& e : v) requireFinite(e);
            break;
        default: break;
    }
}

}  // namespace

std::string dumpJson(const Json& value, DumpOptions options) {
    requireFinite(value);
    // ensure_ascii is false, so non-ASCII text is written as UTF-8. The replace handler
    // substitutes invalid UTF-8 sequences instead of throwing.
    return value.dump(options.indent, ' ', false, Json::error_handler_t::replace);
}

Json finiteNumber(double value, std::string_view what) {
    if (!std::isfinite(value))
        throw JsonError(JsonFailure::nonFiniteNumber, std::string(what) + " is not a finite number");
    return Json(value);
}

std::string asString(const Json& v, std::string_view what) {
    if (!v.is_string()) throw JsonError(JsonFailure::typeMismatch, std::string(what) + ": expected a string");
    return v.get_ref<const std::string&>();
}

std::int64_t asInteger(const Json& v, std::string_view what) {
    // In this library an unsigned number also counts as number_integer, so unsigned values are
    // excluded here and range-checked below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // Values above INT64_MAX, such as 9223372036854775808, are refused as corrupted data
        // rather than wrapped to a negative number.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonError(JsonFailure::dataCorrupted, std::string(what) + ": integer out of range");
        return static_cast<std::int64_t>(u);
    }
    // A float is refused even when it is whole, so 3.0 in the text does not pass as an integer.
    if (v.is_number_float())
        throw JsonError(JsonFailure::typeMismatch, std::string(what) + ": expected an integer, found a fraction");
    throw JsonError(JsonFailure::typeMismatch, std::string(what) + ": expected an integer");
}

double asNumber(const Json& v, std::string_view what) {
    if (!v.is_number()) throw JsonError(JsonFailure::typeMismatch, std::string(what) + ": expected a number");
    // Integer values are accepted here too and converted to double.
    double d = v.get<double>();
    if (!std::isfinite(d)) throw JsonError(JsonFailure::dataCorrupted, std::string(what) + ": number is not finite");
    return d;
}

bool asBoolean(const Json& v, std::string_view what) {
    if (!v.is_boolean()) throw JsonError(JsonFailure::typeMismatch, std::string(what) + ": expected a boolean");
    return v.get<bool>();
}

std::vector<std::string> asStrings(const Json& v, std::string_view what) {
    if (!v.is_array()) throw JsonError(JsonFailure::typeMismatch, std::string(what) + ": expected an array");
    std::vector<std::string> out;
    out.reserve(v.size());
    // Each error names the array as a whole, not the index of the bad element.
    for (const Json& e : v) out.push_back(asString(e, what));
    return out;
}

JsonReader::JsonReader(const Json& value, std::string_view context) : value_(value), context_(context) {
    // Checked once here, so find and every accessor can assume an object.
    if (!value.is_object()) throw JsonError(JsonFailure::typeMismatch, context_ + ": expected an object");
}

// For context "trail" and key "name" this gives trail."name".
std::string JsonReader::where(std::string_view key) const { return context_ + ".\"" + std::string(key) + "\""; }

const Json* JsonReader::find(std::string_view key) const {
    auto it = value_.find(key);
    // An explicit null is reported as absent. has() is then false, required accessors throw
    // keyNotFound, and optional ones return nullopt.
    if (it == value_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool JsonReader::has(std::string_view key) const { return find(key) != nullptr; }

const Json& JsonReader::require(std::string_view key) const {
    const Json* v = find(key);
    if (!v) throw JsonError(JsonFailure::keyNotFound, where(key) + ": required key is missing");
    return *v;
}

std::string JsonReader::string(std::string_view key) const { return asString(require(key), where(key)); }
// A value that is present but of the wrong type still throws; only absence or null gives nullopt.
std::optional<std::string> JsonReader::optionalString(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    return asString(*v, where(key));
}
std::int64_t JsonReader::integer(std::string_view key) const { return asInteger(require(key), where(key)); }
std::optional<std::int64_t> JsonReader::optionalInteger(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    return asInteger(*v, where(key));
}
double JsonReader::number(std::string_view key) const { return asNumber(require(key), where(key)); }
std::optional<double> JsonReader::optionalNumber(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    return asNumber(*v, where(key));
}
bool JsonReader::boolean(std::string_view key) const { return asBoolean(require(key), where(key)); }
std::optional<bool> JsonReader::optionalBoolean(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    return asBoolean(*v, where(key));
}
std::vector<std::string> JsonReader::strings(std::string_view key) const { return asStrings(require(key), where(key)); }
std::optional<std::vector<std::string>> JsonReader::optionalStrings(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    return asStrings(*v, where(key));
}
std::vector<std::int64_t> JsonReader::integers(std::string_view key) const {
    // Each element's error is labelled with the key's path, as in asStrings.
    return list<std::int64_t>(key, [&](const Json& e) { return asInteger(e, where(key)); });
}
std::optional<std::vector<std::int64_t>> JsonReader::optionalIntegers(std::string_view key) const {
    return optionalList<std::int64_t>(key, [&](const Json& e) { return asInteger(e, where(key)); });
}

}  // namespace QuorlatSupport
