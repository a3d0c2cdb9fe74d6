#pragma once
// One field list per record, driving its comparison, hashing and JSON form.
//
// A record lists its fields once, in its .cpp, in the order they are
// compared, hashed and read, each with its JSON key and its member:
//
//   constexpr auto sourceLocationFields = QuorlatSupport::recordFields(
//       "SourceLocation", QuorlatSupport::NestedErrors::atKey,
//       QuorlatSupport::field("file", &SourceLocation::file),
//       QuorlatSupport::field("line", &SourceLocation::line));
//
//   bool SourceLocation::operator==(const SourceLocation& o) const {
//       return sourceLocationFields.equal(*this, o);
//   }
//
// and likewise hash(), and the record's JSON form (QuorlatSupport/JsonForm.h):
//
//   QuorlatSupport::Json toJSON(const SourceLocation& record) {
//       return sourceLocationFields.toJSON(record);
//   }
//
// and fromJSON() with sourceLocationFields.fromJSON(json). The order matters for the
// hash value and for which failure a reading with several bad members
// reports (the first in the list); written objects have sorted keys
// whatever the order. What a field does follows from its member's type:
//
//   type            JSON                       equality, hash
//   std::string     string                     canonical equivalence
//   std::int64_t    integer (fractions fail)   value
//   double          finite number              value (both zeros alike)
//   bool            boolean                    value
//   enumeration     its raw-value text         value; hashed with the
//                                              enumeration's hashValue()
//                                              where it has one, else as
//                                              its integer
//   record          its toJSON/fromJSON        its operator==/hash()
//   std::vector     array of the above         element by element
//   std::optional   left out when absent; missing or null reads as absent
//
// A member that is not optional is required: missing or null fails with
// keyNotFound. Every failure names the record and the key
// ('Claim."index": expected an integer'); a number that is not finite
// fails writing ("Candidate.score is not a finite number"). A failure
// inside a nested record is either reported at the outer key
// ('Claim."location": SourceLocation."file": ...', NestedErrors::atKey) or
// passed on unchanged (NestedErrors::asIs); the table names which.
//
// A field whose JSON does not follow its type (a value stored as text, a
// lenient reading, a custom hash) gets a codec as the third argument of
// field(), defined beside the table: any object with some of
//
//   void write(Json& object, const char* key, const Member& value) const;
//   void read(const JsonReader& reader, const char* key, Member& out) const;
//   void hash(Hasher& h, const Member& value) const;
//   bool equal(const Member& a, const Member& b) const;
//
// Whatever the codec leaves out is done as for any field of the type. A
// record with members outside any key (members under unknown keys kept as
// read) uses writeInto() and readInto() and handles those itself.

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "QuorlatSupport/Base64.h"
#include "QuorlatSupport/Hash.h"
#include "QuorlatSupport/ISO8601.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/JsonForm.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatSupport {

// How a failure inside a nested record is reported.
enum class NestedErrors {
    atKey,  // prefixed with the outer record and key
    asIs,   // passed on as the nested record threw it
};

namespace fields_detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace fields_detail

// --- Single values --------------------------------------------------------

// The JSON form of one value; `record` and `key` name a number that is not
// finite ("Candidate.score is not a finite number").
template <typename T>
Json fieldJSON(const T& value, std::string_view record, std::string_view key) {
    if constexpr (std::is_same_v<T, double>) {
        if (std::isfinite(value)) return Json(value);
        return finiteNumber(value, std::string(record) + "." + std::string(key));
    } else if constexpr (std::is_enum_v<T>) {
        return rawValueJSON(value);
    } else if constexpr (fields_detail::IsVector<T>::value) {
        Json list = Json::array();
        for (const auto& e : value) list.push_back(fieldJSON(e, record, key));
        return list;
    } else if constexpr (requires { toJSON(value); }) {
        return toJSON(value);
    } else {
        return Json(value);
    }
}

// Decodes one present value; `where` names it in failures.
template <typename T>
T decodeField(const Json& v, const std::string& where, NestedErrors nested) {
    if constexpr (std::is_same_v<T, std::string>) {
        return asString(v, where);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return asInteger(v, where);
    } else if constexpr (std::is_same_v<T, double>) {
        return asNumber(v, where);
    } else if constexpr (std::is_same_v<T, bool>) {
        return asBoolean(v, where);
    } else if constexpr (std::is_enum_v<T>) {
        return rawValueFromJSON<T>(v, where);
    } else if constexpr (fields_detail::IsVector<T>::value) {
        if (!v.is_array()) throw JsonError(JsonFailure::typeMismatch, where + ": expected an array");
        T out;
        out.reserve(v.size());
        for (const Json& e : v) out.push_back(decodeField<typename T::value_type>(e, where, nested));
        return out;
    } else {
        if (nested == NestedErrors::asIs) return fromJSON(v, As<T>{});
        try {
            return fromJSON(v, As<T>{});
        } catch (const JsonError& e) {
            throw JsonError(e.failure(), where + ": " + e.what());
        }
    }
}

// Reads the member `key` of the object `reader` reads: an optional reads
// as absent when the key is missing or null, anything else is required.
template <typename T>
T readField(const JsonReader& reader, std::string_view key, NestedErrors nested) {
    if constexpr (fields_detail::IsOptional<T>::value) {
        const Json* v = reader.find(key);
        if (!v) return std::nullopt;
        return decodeField<typename T::value_type>(*v, reader.where(key), nested);
    } else {
        const Json& v = reader.require(key);
        return decodeField<T>(v, reader.where(key), nested);
    }
}

// Writes the member `key`, leaving an absent optional out.
template <typename T>
void writeField(Json& object, const char* key, const T& value, std::string_view record) {
    if constexpr (fields_detail::IsOptional<T>::value) {
        if (value) object[key] = fieldJSON(*value, record, key);
    } else {
        object[key] = fieldJSON(value, record, key);
    }
}

template <typename T>
void hashField(Hasher& h, const T& value) {
    if constexpr (std::is_enum_v<T>) {
        if constexpr (requires { hashValue(value); })
            h.combine(hashValue(value));
        else
            h.add(static_cast<std::int64_t>(value));
    } else if constexpr (fields_detail::IsOptional<T>::value) {
        if (value) {
            h.combine(1);
            hashField(h, *value);
        } else {
            h.combine(0);
        }
    } else if constexpr (fields_detail::IsVector<T>::value) {
        h.combine(value.size());
        for (const auto& e : value) hashField(h, e);
    } else {
        h.add(value);
    }
}

// --- Fields and tables ------------------------------------------------------

// A field with no codec: everything follows from the member's type.
struct ByType {};

// A codec that reads a nested record's failures as it threw them, in a
// table that otherwise reports them at the key.
struct NestedErrorsAsIs {
    template <typename Member>
    void read(const JsonReader& reader, const char* key, Member& out) const {
        out = readField<Member>(reader, key, NestedErrors::asIs);
    }
};

// A number that names only its key when it is not finite ("size is not a
// finite number"), where a record's failures have always read so.
struct NumberNamedByKey {
    void write(Json& object, const char* key, double value) const { object[key] = finiteNumber(value, key); }
    void write(Json& object, const char* key, const std::optional<double>& value) const {
        if (value) object[key] = finiteNumber(*value, key);
    }
};

// A time stored as ISO-8601 UTC text in whole seconds; text that is not
// such a date fails with dataCorrupted, quoting the text unless the table
// says otherwise (ISO8601Text{.quotesText = false}).
struct ISO8601Text {
    using TimePoint = std::chrono::system_clock::time_point;

    bool quotesText = true;

    void write(Json& object, const char* key, TimePoint time) const { object[key] = formatISO8601(time); }
    void write(Json& object, const char* key, const std::optional<TimePoint>& time) const {
        if (time) write(object, key, *time);
    }
    void read(const JsonReader& reader, const char* key, TimePoint& out) const {
        out = parsed(reader, key, reader.string(key));
    }
    void read(const JsonReader& reader, const char* key, std::optional<TimePoint>& out) const {
        out.reset();
        if (auto text = reader.optionalString(key)) out = parsed(reader, key, *text);
    }

private:
    TimePoint parsed(const JsonReader& reader, const char* key, const std::string& text) const {
        if (auto time = parseISO8601(text)) return *time;
        throw JsonError(JsonFailure::dataCorrupted,
                        reader.where(key) + ": not an ISO-8601 date" + (quotesText ? ": " + text : std::string()));
    }
};

// Bytes stored as standard Base64 text: one block, an optional one, or a
// list of blocks. A text that is not Base64 fails with dataCorrupted ("not
// Base64"); `padding` says whether reading accepts a text without its "=".
struct Base64Text {
    Base64Padding padding = Base64Padding::required;

    void write(Json& object, const char* key, const std::string& bytes) const { object[key] = base64Encoded(bytes); }
    void write(Json& object, const char* key, const std::optional<std::string>& bytes) const {
        if (bytes) write(object, key, *bytes);
    }
    void write(Json& object, const char* key, const std::vector<std::string>& blocks) const {
        Json list = Json::array();
        for (const std::string& bytes : blocks) list.push_back(base64Encoded(bytes));
        object[key] = std::move(list);
    }
    void read(const JsonReader& reader, const char* key, std::string& out) const {
        out = decoded(reader, key, reader.string(key));
    }
    void read(const JsonReader& reader, const char* key, std::optional<std::string>& out) const {
        out.reset();
        if (auto text = reader.optionalString(key)) out = decoded(reader, key, *text);
    }
    void read(const JsonReader& reader, const char* key, std::vector<std::string>& out) const {
        out.clear();
        for (const std::string& text : reader.strings(key)) out.push_back(decoded(reader, key, text));
    }

private:
    std::string decoded(const JsonReader& reader, const char* key, const std::string& text) const {
        if (auto bytes = base64Decoded(text, padding)) return *std::move(bytes);
        throw JsonError(JsonFailure::dataCorrupted, reader.where(key) + ": not Base64");
    }
};

// An identifier stored as its hyphenated text: any type with uuidString()
// and a static fromString() that gives nothing for a text that is no
// identifier. Such a text fails with dataCorrupted ("not a UUID").
struct UUIDText {
    template <typename Identifier>
    void write(Json& object, const char* key, const Identifier& id) const {
        object[key] = id.uuidString();
    }
    template <typename Identifier>
    void read(const JsonReader& reader, const char* key, Identifier& out) const {
        auto id = Identifier::fromString(reader.string(key));
        if (!id) throw JsonError(JsonFailure::dataCorrupted, reader.where(key) + ": not a UUID");
        out = *id;
    }
};

// An enumeration whose text outside its raw values fails with a message of
// the record's own ('"kind": unknown kind') instead of naming the text.
struct RawValueNamed {
    const char* unknown;

    template <typename E>
    requires std::is_enum_v<E>
    void read(const JsonReader& reader, const char* key, E& out) const {
        auto value = fromRawValue<E>(reader.string(key));
        if (!value) throw JsonError(JsonFailure::dataCorrupted, reader.where(key) + ": " + unknown);
        out = *value;
    }
};

template <typename Record, typename Member, typename Codec>
struct Field {
    using RecordType = Record;
    using MemberType = Member;

    const char* key;
    Member Record::*member;
    Codec codec;
};

template <typename Record, typename Member>
constexpr Field<Record, Member, ByType> field(const char* key, Member Record::*member) {
    return {key, member, ByType{}};
}

template <typename Record, typename Member, typename Codec>
constexpr Field<Record, Member, Codec> field(const char* key, Member Record::*member, Codec codec) {
    return {key, member, codec};
}

template <typename Record, typename... Fields>
class RecordFields {
public:
    constexpr RecordFields(const char* name, NestedErrors nested, Fields... fields)
        : name_(name), nested_(nested), fields_(fields...) {}

    // The record's name as failures give it ("Claim").
    const char* name() const noexcept { return name_; }

    bool equal(const Record& a, const Record& b) const {
        return std::apply([&](const auto&... f) { return (equalOne(f, a, b) && ...); }, fields_);
    }

    std::size_t hash(const Record& r) const {
        Hasher h;
        hashInto(h, r);
        return h.value();
    }
    void hashInto(Hasher& h, const Record& r) const {
        std::apply([&](const auto&... f) { (hashOne(f, h, r), ...); }, fields_);
    }

    Json toJSON(const Record& r) const {
        Json j = Json::object();
        writeInto(j, r);
        return j;
    }
    // Writes the listed fields into `object`, for records with members the
    // table does not list.
    void writeInto(Json& object, const Record& r) const {
        std::apply([&](const auto&... f) { (writeOne(f, object, r), ...); }, fields_);
    }

    // Reads the fields in table order, so the first failing field in that
    // order is the one reported.
    Record fromJSON(const Json& json) const {
        JsonReader reader(json, name_);
        Record r;
        readInto(reader, r);
        return r;
    }
    void readInto(const JsonReader& reader, Record& r) const {
        std::apply([&](const auto&... f) { (readOne(f, reader, r), ...); }, fields_);
    }

private:
    template <typename F>
    static bool equalOne(const F& f, const Record& a, const Record& b) {
        const auto& x = a.*(f.member);
        const auto& y = b.*(f.member);
        if constexpr (requires { f.codec.equal(x, y); })
            return f.codec.equal(x, y);
        else
            return fieldEqual(x, y);
    }

    template <typename F>
    static void hashOne(const F& f, Hasher& h, const Record& r) {
        const auto& v = r.*(f.member);
        if constexpr (requires { f.codec.hash(h, v); })
            f.codec.hash(h, v);
        else
            hashField(h, v);
    }

    template <typename F>
    void writeOne(const F& f, Json& j, const Record& r) const {
        const auto& v = r.*(f.member);
        if constexpr (requires { f.codec.write(j, f.key, v); })
            f.codec.write(j, f.key, v);
        else
            writeField(j, f.key, v, name_);
    }

    template <typename F>
    void readOne(const F& f, const JsonReader& reader, Record& r) const {
        auto& v = r.*(f.member);
        if constexpr (requires { f.codec.read(reader, f.key, v); })
            f.codec.read(reader, f.key, v);
        else
            v = readField<typename F::MemberType>(reader, f.key, nested_);
    }

    const char* name_;
    NestedErrors nested_;
    std::tuple<Fields...> fields_;
};

// The table of one record; the record is the one the fields belong to.
template <typename First, typename... Rest>
constexpr RecordFields<typename First::RecordType, First, Rest...> recordFields(const char* name, NestedErrors nested,
                                                                                First first, Rest... rest) {
    return {name, nested, first, rest...};
}

}  // namespace QuorlatSupport
