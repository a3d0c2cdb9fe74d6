/*
 * Maps a text request, its id, its creation date and its list of papers, to and from JSON through
 * recordFields tables. Each paper item names a ref, a DOI or both. make normalizes an empty DOI to
 * none and yields nothing when neither is left, while fromJSON refuses those same cases instead.
 * Reading a request checks the version, reads every field, then caps the number of papers at
 * FamilyExchange::maxPapers, and isStale compares the request's age with
 * FamilyExchange::staleAfter.
 */
#include "CheckCore/Family/FamilyTextRequest.h"

#include "CheckCore/Family/ExchangeFields.h"
#include "CheckCore/Family/FamilyFormatError.h"
#include "CheckCore/Family/JSONForms.h"
#include "CheckCore/Records/JSONForms.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

using QuorlatSupport::field;
using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;
using QuorlatSupport::JsonReader;

namespace {

// A nested record's failure reads as the nested record threw it.
constexpr auto asIs = QuorlatSupport::NestedErrors::asIs;
using Item = FamilyTextRequest::Item;

constexpr auto itemFields =
    QuorlatSupport::recordFields("paper", asIs, field("ref", &Item::ref), field("doi", &Item::doi));

constexpr auto requestFields = QuorlatSupport::recordFields(
    "request", asIs, field("id", &FamilyTextRequest::id, RequestIDText{}),
    field("createdAt", &FamilyTextRequest::createdAt, FamilyDateText{}), field("papers", &FamilyTextRequest::papers));

}  // namespace

std::optional<Item> FamilyTextRequest::Item::make(std::optional<FamilyRef> ref, std::optional<std::string> doi) {
    // An empty DOI counts as absent, so make(std::nullopt, "") returns std::nullopt rather than an
    // item.
    if (doi && doi->empty()) doi.reset();
    if (!ref && !doi) return std::nullopt;
    return Item{std::move(ref), std::move(doi)};
}

bool FamilyTextRequest::Item::operator==(const Item& other) const = default;

std::size_t FamilyTextRequest::Item::hash() const { return itemFields.hash(*this); }

Json toJSON(const Item& record) { return itemFields.toJSON(record); }

Item fromJSON(const Json& json, QuorlatSupport::As<Item>) {
    Item item = itemFields.fromJSON(json);
    // Reading does not normalize as make does: an empty DOI in a file is an error, reported at
    // "doi".
    if (item.doi && item.doi->empty())
        throw JsonError(JsonFailure::dataCorrupted,
                        JsonReader(json, itemFields.name()).where("doi") + ": An empty DOI");
    // This message carries no location prefix, unlike the DOI error above.
    if (!item.ref && !item.doi) throw JsonError(JsonFailure::dataCorrupted, "Neither a ref nor a DOI");
    return item;
}

FamilyTextRequest::FamilyTextRequest(std::string id, FamilyDate::Date createdAt, std::vector<Item> papers)
    : id(std::move(id)), createdAt(FamilyDate::truncated(createdAt)), papers(std::move(papers)) {}

// The comparison is strict: a request exactly staleAfter old is not stale. An `at` earlier than
// createdAt gives a negative age, which is never stale.
bool FamilyTextRequest::isStale(FamilyDate::Date at) const { return at - createdAt > FamilyExchange::staleAfter; }

bool FamilyTextRequest::operator==(const FamilyTextRequest& other) const = default;

Json toJSON(const FamilyTextRequest& record) {
    Json out = requestFields.toJSON(record);
    out["version"] = FamilyTextRequest::version;
    return out;
}

std::string FamilyTextRequest::encoded() const { return familyExchangeBytes(toJSON(*this)); }

FamilyTextRequest fromJSON(const Json& json, QuorlatSupport::As<FamilyTextRequest>) {
    FamilyFormatError::check(json, FamilyTextRequest::version);
    const JsonReader r(json, requestFields.name());
    FamilyTextRequest request({}, {}, {});
    requestFields.readInto(r, request);
    // The cap is checked only after every item has been read, so each item's own errors are
    // reported first.
    if (request.papers.size() > FamilyExchange::maxPapers)
        throw JsonError(JsonFailure::dataCorrupted,
                        r.where("papers") + ": " + std::to_string(request.papers.size()) + " papers");
    return request;
}

FamilyTextRequest FamilyTextRequest::decoded(std::string_view bytes) {
    return QuorlatSupport::fromJSON<FamilyTextRequest>(QuorlatSupport::parseJson(bytes));
}

}  // namespace CheckCore
