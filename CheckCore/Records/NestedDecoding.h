#pragma once
// Decoding helpers shared by the records: lenient readings for the fields
// of records that must still read when written by a newer version or
// partly damaged. Each is a codec for a field of a record table
// (QuorlatSupport::field(key, member, codec)); writing, comparing and hashing
// stay as for any field of the member's type.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/RawValue.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

// Decoding a record nested inside another by hand (outside a record
// table): a failure inside the nested value keeps its case but is reported
// at the outer key, so the message names the whole path.
template <typename Decode>
auto nestedAt(const QuorlatSupport::JsonReader& reader, std::string_view key, Decode decode) {
    return [where = reader.where(key), decode = std::move(decode)](const QuorlatSupport::Json& value) {
        try {
            return decode(value);
        } catch (const QuorlatSupport::JsonError& e) {
            throw QuorlatSupport::JsonError(e.failure(), where + ": " + e.what());
        }
    };
}

// Any member: missing, null or a value that does not decode as a whole (a
// list with one element of the wrong type, a record with a bad member)
// leaves the member as it is, which for a record read afresh is its
// default.
struct DefaultWhenUnreadable {
    template <typename Member>
    void read(const QuorlatSupport::JsonReader& reader, const char* key, Member& out) const {
        if (!reader.find(key)) return;
        try {
            out = QuorlatSupport::readField<Member>(reader, key, QuorlatSupport::NestedErrors::asIs);
        } catch (const QuorlatSupport::JsonError&) {
        }
    }
};

// A list of raw values; elements that are not strings or are unknown raw
// values are skipped, and anything but a list reads as empty.
struct KnownRawValues {
    template <typename E>
    void read(const QuorlatSupport::JsonReader& reader, const char* key, std::vector<E>& out) const {
        out.clear();
        const QuorlatSupport::Json* list = reader.find(key);
        if (!list || !list->is_array()) return;
        for (const auto& e : *list)
            if (e.is_string())
                if (auto value = QuorlatSupport::fromRawValue<E>(e.get_ref<const std::string&>()))
                    out.push_back(*value);
    }
};

}  // namespace CheckCore
