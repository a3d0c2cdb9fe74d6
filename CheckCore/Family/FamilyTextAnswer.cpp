#include "CheckCore/Family/FamilyTextAnswer.h"

#include "CheckCore/Family/FamilyExchange.h"
#include "CheckCore/Family/FamilyFormatError.h"
#include "QuorlatSupport/Hash.h"

namespace CheckCore {

using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;
using QuorlatSupport::JsonReader;

bool FamilyTextAnswer::Item::operator==(const Item& other) const {
    return index == other.index && ref == other.ref && doi == other.doi && status == other.status &&
           file == other.file && contentSha1 == other.contentSha1;
}

std::size_t FamilyTextAnswer::Item::hash() const {
    QuorlatSupport::Hasher h;
    h.add(index);
    h.add(ref);
    h.add(doi);
    h.add(static_cast<std::int64_t>(status));
    h.add(file);
    h.add(contentSha1);
    return h.value();
}

Json FamilyTextAnswer::Item::toJSON() const {
    Json out = Json::object();
    out["index"] = index;
    if (ref) out["ref"] = ref->toJSON();
    QuorlatSupport::putOptional(out, "doi", doi);
    out["status"] = QuorlatSupport::rawValueJSON(status);
    QuorlatSupport::putOptional(out, "file", file);
    QuorlatSupport::putOptional(out, "contentSha1", contentSha1);
    return out;
}

FamilyTextAnswer::Item FamilyTextAnswer::Item::fromJSON(const Json& json) {
    const JsonReader r(json, "paper");
    Item item;
    item.index = r.integer("index");
    if (const Json* ref = r.find("ref")) item.ref = FamilyRef::fromJSON(*ref);
    item.doi = r.optionalString("doi");
    item.status = QuorlatSupport::rawValueFromJSON<Status>(r.require("status"), r.where("status"));
    item.file = r.optionalString("file");
    item.contentSha1 = r.optionalString("contentSha1");
    if (item.contentSha1 && !FamilyExchange::isSHA1(*item.contentSha1))
        throw JsonError(JsonFailure::dataCorrupted, r.where("contentSha1") + ": Not a SHA-1");
    if (item.status == Status::ready && (!item.ref || !item.file || !item.contentSha1))
        throw JsonError(JsonFailure::dataCorrupted, r.where("status") + ": ready without its ref, file or SHA-1");
    return item;
}

FamilyTextAnswer::FamilyTextAnswer(std::string request, std::string edition, FamilyDate::Date updatedAt, bool complete,
                                   std::vector<Item> papers)
    : request(std::move(request)),
      edition(std::move(edition)),
      updatedAt(FamilyDate::truncated(updatedAt)),
      complete(complete),
      papers(std::move(papers)) {}

bool FamilyTextAnswer::operator==(const FamilyTextAnswer& other) const {
    return request == other.request && edition == other.edition && updatedAt == other.updatedAt &&
           complete == other.complete && papers == other.papers;
}

Json FamilyTextAnswer::toJSON() const {
    Json out = Json::object();
    out["version"] = version;
    out["request"] = request;
    out["edition"] = edition;
    out["updatedAt"] = FamilyDate::encode(updatedAt);
    out["complete"] = complete;
    out["papers"] = QuorlatSupport::jsonArray(papers);
    return out;
}

std::string FamilyTextAnswer::encoded() const { return FamilyExchange::encode(toJSON()); }

FamilyTextAnswer FamilyTextAnswer::fromJSON(const Json& json) {
    FamilyFormatError::check(json, version);
    const JsonReader r(json, "answer");
    std::string request = r.string("request");
    if (!FamilyExchange::isRequestID(request))
        throw JsonError(JsonFailure::dataCorrupted, r.where("request") + ": Not a request id: " + request);
    std::string edition = r.string("edition");
    const FamilyDate::Date updatedAt = FamilyDate::decode(r.require("updatedAt"), r.where("updatedAt"));
    const bool complete = r.boolean("complete");
    std::vector<Item> papers = r.list<Item>("papers", Item::fromJSON);
    return FamilyTextAnswer(std::move(request), std::move(edition), updatedAt, complete, std::move(papers));
}

FamilyTextAnswer FamilyTextAnswer::decoded(std::string_view bytes) {
    return fromJSON(QuorlatSupport::parseJson(bytes));
}

}  // namespace CheckCore
