/*
 * Maps a text answer and its per-paper items to and from JSON through recordFields tables. Writing
 * an answer adds "version", and reading checks it before any field is read. Reading an item adds
 * two checks to the table's: a present contentSha1 must pass FamilyExchange::isSHA1, and a ready
 * item must have its ref, file and SHA-1. The constructor truncates updatedAt, and encoded and
 * decoded wrap the JSON as exchange bytes.
 */
#include "CheckCore/Family/FamilyTextAnswer.h"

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
using Item = FamilyTextAnswer::Item;

constexpr auto itemFields = QuorlatSupport::recordFields(
    "paper", asIs, field("index", &Item::index), field("ref", &Item::ref), field("doi", &Item::doi),
    field("status", &Item::status), field("file", &Item::file), field("contentSha1", &Item::contentSha1));

constexpr auto answerFields = QuorlatSupport::recordFields(
    "answer", asIs, field("request", &FamilyTextAnswer::request, RequestIDText{}),
    field("edition", &FamilyTextAnswer::edition), field("updatedAt", &FamilyTextAnswer::updatedAt, FamilyDateText{}),
    field("complete", &FamilyTextAnswer::complete), field("papers", &FamilyTextAnswer::papers));

}  // namespace

bool FamilyTextAnswer::Item::operator==(const Item& other) const = default;

// The hash comes from the same field table, so it covers exactly the six fields listed in
// itemFields.
std::size_t FamilyTextAnswer::Item::hash() const { return itemFields.hash(*this); }

Json toJSON(const Item& record) { return itemFields.toJSON(record); }

Item fromJSON(const Json& json, QuorlatSupport::As<Item>) {
    Item item = itemFields.fromJSON(json);
    const JsonReader r(json, itemFields.name());
    // The SHA-1 form is checked before the ready rule. A ready item whose contentSha1 is malformed
    // is therefore reported at "contentSha1", not at "status".
    if (item.contentSha1 && !FamilyExchange::isSHA1(*item.contentSha1))
        throw JsonError(JsonFailure::dataCorrupted, r.where("contentSha1") + ": Not a SHA-1");
    // For example, status ready with a file and SHA-1 but no ref fails here at "status". Items
    // with any other status may lack all three.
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

bool FamilyTextAnswer::operator==(const FamilyTextAnswer& other) const = default;

Json toJSON(const FamilyTextAnswer& record) {
    Json out = answerFields.toJSON(record);
    // Only "version" is added. This record has no schema version to write or check.
    out["version"] = FamilyTextAnswer::version;
    return out;
}

std::string FamilyTextAnswer::encoded() const { return familyExchangeBytes(toJSON(*this)); }

FamilyTextAnswer fromJSON(const Json& json, QuorlatSupport::As<FamilyTextAnswer>) {
    FamilyFormatError::check(json, FamilyTextAnswer::version);
    // A placeholder with complete false, which readInto then overwrites from the reader.
    FamilyTextAnswer answer({}, {}, {}, false, {});
    answerFields.readInto(JsonReader(json, answerFields.name()), answer);
    return answer;
}

FamilyTextAnswer FamilyTextAnswer::decoded(std::string_view bytes) {
    return QuorlatSupport::fromJSON<FamilyTextAnswer>(QuorlatSupport::parseJson(bytes));
}

}  // namespace CheckCore
