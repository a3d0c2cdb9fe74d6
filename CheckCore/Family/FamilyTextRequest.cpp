#include "CheckCore/Family/FamilyTextRequest.h"

#include "CheckCore/Family/FamilyExchange.h"
#include "CheckCore/Family/FamilyFormatError.h"
#include "CheckCore/Family/JSONForms.h"
#include "CheckCore/Records/JSONForms.h"
#include "QuorlatSupport/Hash.h"

namespace CheckCore {

using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;
using QuorlatSupport::JsonReader;

std::optional<FamilyTextRequest::Item> FamilyTextRequest::Item::make(std::optional<FamilyRef> ref,
                                                                     std::optional<std::string> doi) {
    if (doi && doi->empty()) doi.reset();
    if (!ref && !doi) return std::nullopt;
    return Item{std::move(ref), std::move(doi)};
}

bool FamilyTextRequest::Item::operator==(const Item& other) const { return ref == other.ref && doi == other.doi; }

std::size_t FamilyTextRequest::Item::hash() const {
    QuorlatSupport::Hasher h;
    h.add(ref);
    h.add(doi);
    return h.value();
}

Json toJSON(const FamilyTextRequest::Item& record) {
    Json out = Json::object();
    if (record.ref) out["ref"] = toJSON(*record.ref);
    QuorlatSupport::putOptional(out, "doi", record.doi);
    return out;
}

FamilyTextRequest::Item fromJSON(const Json& json, QuorlatSupport::As<FamilyTextRequest::Item>) {
    const JsonReader r(json, "paper");
    FamilyTextRequest::Item item;
    if (const Json* ref = r.find("ref")) item.ref = QuorlatSupport::fromJSON<FamilyRef>(*ref);
    item.doi = r.optionalString("doi");
    if (item.doi && item.doi->empty()) throw JsonError(JsonFailure::dataCorrupted, r.where("doi") + ": An empty DOI");
    if (!item.ref && !item.doi) throw JsonError(JsonFailure::dataCorrupted, "Neither a ref nor a DOI");
    return item;
}

FamilyTextRequest::FamilyTextRequest(std::string id, FamilyDate::Date createdAt, std::vector<Item> papers)
    : id(std::move(id)), createdAt(FamilyDate::truncated(createdAt)), papers(std::move(papers)) {}

bool FamilyTextRequest::isStale(FamilyDate::Date at) const { return at - createdAt > FamilyExchange::staleAfter; }

bool FamilyTextRequest::operator==(const FamilyTextRequest& other) const {
    return id == other.id && createdAt == other.createdAt && papers == other.papers;
}

Json toJSON(const FamilyTextRequest& record) {
    Json out = Json::object();
    out["version"] = FamilyTextRequest::version;
    out["id"] = record.id;
    out["createdAt"] = FamilyDate::encode(record.createdAt);
    out["papers"] = QuorlatSupport::jsonArray(record.papers);
    return out;
}

std::string FamilyTextRequest::encoded() const { return FamilyExchange::encode(toJSON(*this)); }

FamilyTextRequest fromJSON(const Json& json, QuorlatSupport::As<FamilyTextRequest>) {
    FamilyFormatError::check(json, FamilyTextRequest::version);
    const JsonReader r(json, "request");
    std::string id = r.string("id");
    if (!FamilyExchange::isRequestID(id))
        throw JsonError(JsonFailure::dataCorrupted, r.where("id") + ": Not a request id: " + id);
    const FamilyDate::Date createdAt = FamilyDate::decode(r.require("createdAt"), r.where("createdAt"));
    std::vector<FamilyTextRequest::Item> papers =
        r.list<FamilyTextRequest::Item>("papers", QuorlatSupport::fromJSON<FamilyTextRequest::Item>);
    if (papers.size() > FamilyExchange::maxPapers)
        throw JsonError(JsonFailure::dataCorrupted,
                        r.where("papers") + ": " + std::to_string(papers.size()) + " papers");
    return FamilyTextRequest(std::move(id), createdAt, std::move(papers));
}

FamilyTextRequest FamilyTextRequest::decoded(std::string_view bytes) {
    return QuorlatSupport::fromJSON<FamilyTextRequest>(QuorlatSupport::parseJson(bytes));
}

}  // namespace CheckCore
