#pragma once
// Decoding helpers shared by the records: lenient readings for the fields
// of records that must still read when written by a newer version or
// partly damaged. Each is a codec for a field of a record table
// (Support::field(key, member, codec)); writing, comparing and hashing
// stay as for any field of the member's type.

#include <optional>
#include <string>
#include <vector>

#include "ReferenceHealth/Support/Json.h"
#include "ReferenceHealth/Support/RawValue.h"

namespace CheckCore {

// A list of strings, or an empty list when the value is missing (nullptr)
// or is anything but a list of strings.
inline std::vector<std::string> stringsOrEmpty(const Support::Json* value) {
    if (!value || !value->is_array()) return {};
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const Support::Json& e : *value) {
        if (!e.is_string()) return {};
        out.push_back(e.get<std::string>());
    }
    return out;
}

// A list of strings; missing, null or anything but a list of strings reads
// as empty.
struct StringsOrEmpty {
    void read(const Support::JsonReader& reader, const char* key, std::vector<std::string>& out) const {
        out = stringsOrEmpty(reader.find(key));
    }
};

// A list of raw values; elements that are not strings or are unknown raw
// values are skipped, and anything but a list reads as empty.
struct KnownRawValues {
    template <typename E>
    void read(const Support::JsonReader& reader, const char* key, std::vector<E>& out) const {
        out.clear();
        const Support::Json* list = reader.find(key);
        if (!list || !list->is_array()) return;
        for (const auto& e : *list)
            if (e.is_string())
                if (auto value = Support::fromRawValue<E>(e.get_ref<const std::string&>())) out.push_back(*value);
    }
};

// An optional string; anything but a string reads as absent.
struct StringOrAbsent {
    void read(const Support::JsonReader& reader, const char* key, std::optional<std::string>& out) const {
        out.reset();
        if (const Support::Json* v = reader.find(key); v && v->is_string()) out = v->get<std::string>();
    }
};

// An optional record; one that does not decode is dropped, the rest of the
// outer record kept.
struct AbsentWhenDamaged {
    template <typename T>
    void read(const Support::JsonReader& reader, const char* key, std::optional<T>& out) const {
        out.reset();
        if (const Support::Json* v = reader.find(key)) {
            try {
                out = T::fromJSON(*v);
            } catch (const Support::JsonError&) {
                out.reset();
            }
        }
    }
};

}  // namespace CheckCore
