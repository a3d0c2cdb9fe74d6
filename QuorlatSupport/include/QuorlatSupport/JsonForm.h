#pragma once
// The JSON forms of records, kept apart from the records themselves: a
// record's header says what the record holds, and only code that reads or
// writes JSON includes the header of its JSON form. Each record R has the
// pair
//
//   QuorlatSupport::Json toJSON(const R& record);
//   R fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<R>);
//
// declared in R's namespace, where argument-dependent lookup finds them:
// toJSON(claim) writes a record, QuorlatSupport::fromJSON<Claim>(json)
// reads one.

#include <utility>

#include "QuorlatSupport/Json.h"

namespace QuorlatSupport {

// Names the record a reading makes; an empty tag.
template <typename Record>
struct As {};

// Reads `json` as a Record through the record's own fromJSON.
template <typename Record>
Record fromJSON(const Json& json) {
    return fromJSON(json, As<Record>{});
}

// A JSON array of each item's JSON form, in order.
template <typename Range>
Json jsonArray(const Range& items) {
    Json list = Json::array();
    for (const auto& item : items) list.push_back(toJSON(item));
    return list;
}

}  // namespace QuorlatSupport
