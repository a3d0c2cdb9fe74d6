/*
 * Turns cache entries into JSON and back. An entry's storedAt is written as ISO 8601 text, and its
 * payload is one of four cases held in a variant. The payload is written as an object with a
 * single key that names the case, and the case's data sits under "_0" inside it. isNegative tells
 * whether a payload records an absence: no record, not registered, or no candidates. Reading a
 * payload needs exactly one of the four case keys.
 */
#include "ReferenceHealth/Cache/CacheEntry.h"

#include <array>
#include <string_view>

#include "QuorlatSupport/RecordFields.h"
#include "ReferenceHealth/Cache/JSONForms.h"
#include "ReferenceHealth/Model/JSONForms.h"

namespace ReferenceHealth {

namespace {

// The order must match the order of the alternatives in Payload::value. toJSON indexes this array
// with value.index(), and fromJSON maps the position it finds back to a case through its switch.
constexpr std::array<std::string_view, 4> caseNames = {"crossrefWork", "openAlexWork", "doiRegistered", "candidates"};

// Merges several lambdas into one visitor, so std::visit can pick the overload that matches the
// held alternative.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The payload is a tagged union with its own form (Payload::toJSON).
constexpr auto cacheEntryFields = QuorlatSupport::recordFields(
    "CacheEntry", QuorlatSupport::NestedErrors::asIs,
    QuorlatSupport::field("storedAt", &CacheEntry::storedAt, QuorlatSupport::ISO8601Text{}),
    QuorlatSupport::field("payload", &CacheEntry::payload));

}  // namespace

// The run uses this to choose the shorter negative lifetime over the normal one. An empty
// candidate list counts as negative just like a missing record.
bool CacheEntry::Payload::isNegative() const {
    return std::visit(Overloaded{
                          [](const CrossrefWork& p) { return !p.record.has_value(); },
                          [](const OpenAlexWork& p) { return !p.record.has_value(); },
                          [](const DoiRegistered& p) { return !p.registered; },
                          [](const Candidates& p) { return p.records.empty(); },
                      },
                      value);
}

QuorlatSupport::Json toJSON(const CacheEntry::Payload& record) {
    QuorlatSupport::Json inner = QuorlatSupport::Json::object();
    std::visit(
        Overloaded{
            [&](const CacheEntry::Payload::CrossrefWork& p) {
                // An absent record leaves the inner object empty, so a missing Crossref work is
                // written as {"crossrefWork":{}}.
                if (p.record) inner["_0"] = toJSON(*p.record);
            },
            [&](const CacheEntry::Payload::OpenAlexWork& p) {
                if (p.record) inner["_0"] = toJSON(*p.record);
            },
            [&](const CacheEntry::Payload::DoiRegistered& p) { inner["_0"] = p.registered; },
            [&](const CacheEntry::Payload::Candidates& p) { inner["_0"] = QuorlatSupport::jsonArray(p.records); },
        },
        record.value);
    QuorlatSupport::Json j = QuorlatSupport::Json::object();
    // For example, doiRegistered(true) becomes {"doiRegistered":{"_0":true}}.
    j[std::string(caseNames[record.value.index()])] = std::move(inner);
    return j;
}

CacheEntry::Payload fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<CacheEntry::Payload>) {
    const QuorlatSupport::JsonReader outer(json, "CacheEntry.Payload");
    // Counts how many of the four case names appear, and which keeps the last one found. Keys that
    // are not case names are ignored.
    std::size_t found = 0, which = 0;
    for (std::size_t i = 0; i < caseNames.size(); ++i) {
        if (json.contains(caseNames[i])) {
            ++found;
            which = i;
        }
    }
    // No case key, as in {}, or two of them, as in crossrefWork together with candidates, throws
    // typeMismatch.
    if (found != 1)
        throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::typeMismatch,
                                        "CacheEntry.Payload: Invalid number of keys found, expected one.");
    const std::string_view name = caseNames[which];
    const QuorlatSupport::JsonReader inner(json.at(std::string(name)), outer.where(name));
    auto record = [&]() -> std::optional<WorkRecord> {
        return inner.optionalObject<WorkRecord>(
            "_0", [](const QuorlatSupport::Json& e) { return QuorlatSupport::fromJSON<WorkRecord>(e); });
    };
    // which is below 4 here, so default handles only index 3, candidates.
    switch (which) {
        case 0: return CacheEntry::Payload::crossrefWork(record());
        case 1: return CacheEntry::Payload::openAlexWork(record());
        case 2: return CacheEntry::Payload::doiRegistered(inner.boolean("_0"));
        default:
            return CacheEntry::Payload::candidates(inner.list<WorkRecord>(
                "_0", [](const QuorlatSupport::Json& e) { return QuorlatSupport::fromJSON<WorkRecord>(e); }));
    }
}

QuorlatSupport::Json toJSON(const CacheEntry& record) { return cacheEntryFields.toJSON(record); }
CacheEntry fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<CacheEntry>) {
    return cacheEntryFields.fromJSON(json);
}

}  // namespace ReferenceHealth
