#include "CheckCore/Family/FamilyTextAnswer.h"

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

Json toJSON(const FamilyTextAnswer::Item& record) {
    Json out = Json::object();
    out["index"] = record.index;
    if (record.ref) out["ref"] = toJSON(*record.ref);
    QuorlatSupport::putOptional(out, "doi", record.doi);
    out["status"] = QuorlatSupport::rawValueJSON(record.status);
    QuorlatSupport::putOptional(out, "file", record.file);
    QuorlatSupport::putOptional(out, "contentSha1", record.contentSha1);
    return out;
}

FamilyTextAnswer::Item fromJSON(const Json& json, QuorlatSupport::As<FamilyTextAnswer::Item>) {
    const JsonReader r(json, "paper");
    FamilyTextAnswer::Item item;
    item.index = r.integer("index");
    if (const Json* ref = r.find("ref")) item.ref = QuorlatSupport::fromJSON<FamilyRef>(*ref);
    item.doi = r.optionalString("doi");
    item.status = QuorlatSupport::rawValueFromJSON<FamilyTextAnswer::Status>(r.require("status"), r.where("status"));
    item.file = r.optionalString("file");
    item.contentSha1 = r.optionalString("contentSha1");
    if (item.contentSha1 && !FamilyExchange::isSHA1(*item.contentSha1))
        throw JsonError(JsonFailure::dataCorrupted, r.where("contentSha1") + ": Not a SHA-1");
    if (item.status == FamilyTextAnswer::Status::ready && (!item.ref || !item.file || !item.contentSha1))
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

Json toJSON(const FamilyTextAnswer& record) {
    Json out = Json::object();
    out["version"] = FamilyTextAnswer::version;
    out["request"] = record.request;
    out["edition"] = record.edition;
    out["updatedAt"] = FamilyDate::encode(record.updatedAt);
    out["complete"] = record.complete;
    out["papers"] = QuorlatSupport::jsonArray(record.papers);
    return out;
}

std::string FamilyTextAnswer::encoded() const { return FamilyExchange::encode(toJSON(*this)); }

FamilyTextAnswer fromJSON(const Json& json, QuorlatSupport::As<FamilyTextAnswer>) {
    FamilyFormatError::check(json, FamilyTextAnswer::version);
    const JsonReader r(json, "answer");
    std::string request = r.string("request");
    if (!FamilyExchange::isRequestID(request))
        throw JsonError(JsonFailure::dataCorrupted, r.where("request") + ": Not a request id: " + request);
    std::string edition = r.string("edition");
    const FamilyDate::Date updatedAt = FamilyDate::decode(r.require("updatedAt"), r.where("updatedAt"));
    const bool complete = r.boolean("complete");
    std::vector<FamilyTextAnswer::Item> papers =
        r.list<FamilyTextAnswer::Item>("papers", QuorlatSupport::fromJSON<FamilyTextAnswer::Item>);
    return FamilyTextAnswer(std::move(request), std::move(edition), updatedAt, complete, std::move(papers));
}

FamilyTextAnswer FamilyTextAnswer::decoded(std::string_view bytes) {
    return QuorlatSupport::fromJSON<FamilyTextAnswer>(QuorlatSupport::parseJson(bytes));
}

}  // namespace CheckCore
