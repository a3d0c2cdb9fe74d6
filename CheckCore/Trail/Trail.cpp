/*
 * Reads and writes the trail's JSON and carries user decisions from one trail to the next. Most
 * records map to JSON through a field table, and that one table gives their JSON form, their
 * reading and their equality. The reading is lenient: it keeps members under unknown keys so a
 * save can write them back, and it notes in Reading::repairs each thing it dropped or could not
 * keep. Checks are read one at a time as the parser streams each element of the "checks" and
 * "retired_checks" lists. The schema version is checked before any other member is read.
 */
#include "CheckCore/Trail/Trail.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Records/NestedDecoding.h"
#include "CheckCore/Trail/ClaimRevision.h"
#include "CheckCore/Trail/JSONForms.h"
#include "CheckCore/Trail/TrailKeys.h"
#include "CheckCore/Trail/TrailParser.h"
#include "QuorlatSupport/RecordFields.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

using QuorlatSupport::fieldEqual;
using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonReader;

// For example, version 7 gives "…written in format version 7, newer than this version reads (N)",
// where N is currentSchemaVersion.
Trail::NewerSchemaError::NewerSchemaError(std::int64_t version)
    : QuorlatSupport::Error<Failure>(
          Failure::newerSchema, "the trail was written in format version " + std::to_string(version) +
                                    ", newer than this version reads (" + std::to_string(currentSchemaVersion) + ")"),
      version_(version) {}

namespace {

// What a lenient reading dropped; nullptr when nobody asks.
using Repairs = std::vector<std::string>;

// Every reporting helper goes through this, so passing nullptr for repairs turns all reporting
// off.
void note(Repairs* repairs, std::string text) {
    if (repairs) repairs->push_back(std::move(text));
}

// A lenient member: any failure gives the default. `damaged` is set when
// the key held a value (not missing, not null) that could not be used.
template <typename T, typename Read>
T lenient(const JsonReader& r, std::string_view key, T fallback, Read read, bool* damaged = nullptr) {
    // Only JsonError is caught: a value of the wrong shape gives the fallback, and any other
    // exception goes through.
    const Json* v = r.find(key);
    if (!v) return fallback;
    try {
        return read(*v);
    } catch (const JsonError&) {
        if (damaged) *damaged = true;
        return fallback;
    }
}

template <typename T, typename Read>
std::optional<T> lenientOptional(const JsonReader& r, std::string_view key, Read read, bool* damaged = nullptr) {
    return lenient<std::optional<T>>(
        r, key, std::nullopt, [&](const Json& v) { return std::optional<T>(read(v)); }, damaged);
}

// The label "value" goes into the error message when the member is not a string.
std::string readString(const Json& v) { return QuorlatSupport::asString(v, "value"); }

using TrailKeys::isKnown;
using Keys = TrailKeys::Keys;

// The members of an object whose keys are not among `known`.
Trail::UnknownKeys unknownMembers(const Json& object, Keys known) {
    // Values are kept as JSON text; putUnknown parses them back when the record is written.
    Trail::UnknownKeys members;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!isKnown(known, it.key())) members.emplace(it.key(), QuorlatSupport::jsonText(it.value()));
    return members;
}

// Adds the unknown members to an object written from a record; a name the
// record itself uses is never taken from them.
void putUnknown(Json& object, Keys known, const Trail::UnknownKeys& members) {
    // This runs after the record's own members are written. The isKnown check means a known name
    // that was stored among the unknowns cannot overwrite a field.
    for (const auto& [key, value] : members)
        if (!isKnown(known, key)) object[key] = QuorlatSupport::parseJson(value);
}

// A record that is rewritten from its fields alone: every member under a
// key it does not know would be lost by a save, so each is reported.
void reportUnknown(const Json* record, Keys known, const std::string& where, Repairs* repairs) {
    // A member that is not an object, or is absent, reports nothing.
    if (!repairs || !record || !record->is_object()) return;
    for (auto it = record->begin(); it != record->end(); ++it)
        if (!isKnown(known, it.key()))
            note(repairs, where + ": the member \"" + it.key() + "\" would not be kept by a save");
}

// The same for a record of another part of the system, by what its own JSON
// form writes back: every member (not null) of what was read that the
// written form lacks, at any depth.
void reportNotWrittenBack(const Json& read, const Json& written, const std::string& where, Repairs* repairs) {
    // For example, reading {"a":1,"b":{"c":2}} when the record writes {"a":1,"b":{}} notes
    // "where.b: the member "c" …". Members that are null are skipped, and arrays are compared
    // element by element only when their lengths match.
    if (!repairs) return;
    if (read.is_object() && written.is_object()) {
        for (auto it = read.begin(); it != read.end(); ++it) {
            if (it->is_null()) continue;
            const auto back = written.find(it.key());
            if (back == written.end())
                note(repairs, where + ": the member \"" + it.key() + "\" would not be kept by a save");
            else
                reportNotWrittenBack(*it, *back, where + "." + it.key(), repairs);
        }
    } else if (read.is_array() && written.is_array() && read.size() == written.size()) {
        for (std::size_t i = 0; i < read.size(); ++i)
            reportNotWrittenBack(read[i], written[i], where + "[" + std::to_string(i) + "]", repairs);
    }
}

// Writes the value read back to JSON with toJSON and compares that with the member as it was read,
// so only members that have a value are checked.
template <typename T>
void reportNotWrittenBack(const JsonReader& r, std::string_view key, const std::optional<T>& value,
                          const std::string& where, Repairs* repairs) {
    if (!repairs || !value) return;
    if (const Json* read = r.find(key))
        reportNotWrittenBack(*read, toJSON(*value), where + "." + std::string(key), repairs);
}

// The same comparison for a Boxed member: an empty box reports nothing.
template <typename T>
void reportNotWrittenBack(const JsonReader& r, std::string_view key, const Boxed<T>& value, const std::string& where,
                          Repairs* repairs) {
    if (!repairs || !value) return;
    if (const Json* read = r.find(key))
        reportNotWrittenBack(*read, toJSON(*value), where + "." + std::string(key), repairs);
}

// Unknown issue codes are skipped; anything but a list of strings reads as
// no list.
struct KnownIssues {
    // For example, ["known", "unheard-of"] gives just the known issue. If the value is not a list
    // of strings, the JsonError is swallowed and out keeps whatever it held before.
    void read(const JsonReader& r, const char* key, std::optional<std::vector<Issue>>& out) const {
        const Json* v = r.find(key);
        if (!v) return;
        try {
            std::vector<Issue> issues;
            for (const auto& text : QuorlatSupport::asStrings(*v, "issues"))
                if (auto issue = QuorlatSupport::fromRawValue<Issue>(text)) issues.push_back(*issue);
            out = std::move(issues);
        } catch (const JsonError&) {
        }
    }
};

// Equality of two boxed members as of two optional ones: texts by
// canonical equivalence, records by their own equality.
template <typename T>
bool boxedEqual(const Boxed<T>& a, const Boxed<T>& b) {
    // Two empty members are equal, and an empty one never equals a filled one.
    if (!a || !b) return !a && !b;
    return fieldEqual(*a, *b);
}

// A boxed member (Boxed.h), read, written and compared as the optional
// member it stands for, through `inner` when the field has a codec.
template <typename Inner = QuorlatSupport::ByType>
struct AsBoxed {
    Inner inner{};

    template <typename T>
    void write(Json& object, const char* key, const Boxed<T>& value) const {
        if (value) object[key] = QuorlatSupport::fieldJSON(*value, "trail", key);
    }
    template <typename T>
    void read(const JsonReader& reader, const char* key, Boxed<T>& out) const {
        std::optional<T> value;
        // The inner codec is used when it can read into a std::optional<T>; otherwise the member
        // is read as a plain optional field. Either way the optional is then moved into the box.
        if constexpr (requires { inner.read(reader, key, value); })
            inner.read(reader, key, value);
        else
            value = QuorlatSupport::readField<std::optional<T>>(reader, key, QuorlatSupport::NestedErrors::asIs);
        out = std::move(value);
    }
    template <typename T>
    bool equal(const Boxed<T>& a, const Boxed<T>& b) const {
        return boxedEqual(a, b);
    }
};

// Read apart from the table, by readCheck, which reports what it repairs.
struct ReadApart {
    // Leaves the member as it is; readCheck fills user_decision after the table has run.
    template <typename Member>
    void read(const JsonReader&, const char*, Member&) const {}
};

constexpr auto manuscriptFields = QuorlatSupport::recordFields(
    "manuscript", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("file", &Trail::ManuscriptInfo::file),
    QuorlatSupport::field("id", &Trail::ManuscriptInfo::id),
    QuorlatSupport::field("format", &Trail::ManuscriptInfo::format),
    QuorlatSupport::field("files", &Trail::ManuscriptInfo::files));

constexpr auto libraryFields = QuorlatSupport::recordFields("library", QuorlatSupport::NestedErrors::asIs,
                                                            QuorlatSupport::field("type", &Trail::LibraryInfo::type));

// Lenient member by member.
constexpr auto runFields = QuorlatSupport::recordFields(
    "run", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("id", &Trail::Run::id, DefaultWhenUnreadable{}),
    QuorlatSupport::field("tool_version", &Trail::Run::toolVersion, DefaultWhenUnreadable{}),
    QuorlatSupport::field("engine", &Trail::Run::engine, DefaultWhenUnreadable{}),
    QuorlatSupport::field("mode", &Trail::Run::mode, DefaultWhenUnreadable{}),
    QuorlatSupport::field("complete", &Trail::Run::complete, DefaultWhenUnreadable{}),
    QuorlatSupport::field("judged_by", &Trail::Run::judgedBy, DefaultWhenUnreadable{}));

constexpr auto locationFields = QuorlatSupport::recordFields(
    "location", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("file", &Trail::Location::file),
    QuorlatSupport::field("line", &Trail::Location::line),
    QuorlatSupport::field("paragraph", &Trail::Location::paragraph),
    QuorlatSupport::field("page", &Trail::Location::page));

constexpr auto paperFields = QuorlatSupport::recordFields(
    "paper", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("doi", &Trail::PaperRef::doi, AsBoxed<>{}),
    QuorlatSupport::field("library_key", &Trail::PaperRef::libraryKey, AsBoxed<>{}),
    QuorlatSupport::field("ref", &Trail::PaperRef::ref, AsBoxed<DefaultWhenUnreadable>{}));

constexpr auto evidenceFields = QuorlatSupport::recordFields(
    "evidence", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("page", &Trail::Evidence::page),
    QuorlatSupport::field("quote", &Trail::Evidence::quote, AsBoxed<>{}),
    QuorlatSupport::field("paragraph", &Trail::Evidence::paragraph),
    QuorlatSupport::field("text_hash", &Trail::Evidence::textHash, AsBoxed<>{}));

constexpr auto carriedOverFields = QuorlatSupport::recordFields(
    "carried_over", QuorlatSupport::NestedErrors::asIs,
    QuorlatSupport::field("from_claim_hash", &Trail::CarriedOver::fromClaimHash),
    QuorlatSupport::field("from_text", &Trail::CarriedOver::fromText),
    QuorlatSupport::field("similarity", &Trail::CarriedOver::similarity, QuorlatSupport::NumberNamedByKey{}));

// Strict on "id", "location" and "claim_hash", read first; lenient
// elsewhere. Members under unknown keys are kept beside the table.
constexpr auto checkFields = QuorlatSupport::recordFields(
    "check", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("id", &Trail::Check::id),
    QuorlatSupport::field("location", &Trail::Check::location),
    QuorlatSupport::field("claim_hash", &Trail::Check::claimHash),
    QuorlatSupport::field("claim_text", &Trail::Check::claimText, DefaultWhenUnreadable{}),
    QuorlatSupport::field("cite_key", &Trail::Check::citeKey, DefaultWhenUnreadable{}),
    QuorlatSupport::field("cite_keys", &Trail::Check::citeKeys, DefaultWhenUnreadable{}),
    QuorlatSupport::field("paper", &Trail::Check::paper, DefaultWhenUnreadable{}),
    QuorlatSupport::field("verdict", &Trail::Check::verdict, DefaultWhenUnreadable{}),
    QuorlatSupport::field("issues", &Trail::Check::issues, KnownIssues{}),
    QuorlatSupport::field("evidence", &Trail::Check::evidence, DefaultWhenUnreadable{}),
    QuorlatSupport::field("user_decision", &Trail::Check::userDecision, ReadApart{}),
    QuorlatSupport::field("judged_by", &Trail::Check::judgedBy, AsBoxed<DefaultWhenUnreadable>{}),
    QuorlatSupport::field("judged_in", &Trail::Check::judgedIn, AsBoxed<DefaultWhenUnreadable>{}),
    QuorlatSupport::field("input_hash", &Trail::Check::inputHash, AsBoxed<DefaultWhenUnreadable>{}),
    QuorlatSupport::field("candidates_hash", &Trail::Check::candidatesHash, AsBoxed<DefaultWhenUnreadable>{}),
    QuorlatSupport::field("model_answer", &Trail::Check::modelAnswer, AsBoxed<DefaultWhenUnreadable>{}),
    QuorlatSupport::field("signals", &Trail::Check::signals, AsBoxed<DefaultWhenUnreadable>{}),
    QuorlatSupport::field("stage", &Trail::Check::stage, DefaultWhenUnreadable{}));

}  // namespace

// ManuscriptInfo

bool Trail::ManuscriptInfo::operator==(const ManuscriptInfo& o) const { return manuscriptFields.equal(*this, o); }
Json toJSON(const Trail::ManuscriptInfo& record) { return manuscriptFields.toJSON(record); }
Trail::ManuscriptInfo fromJSON(const Json& json, QuorlatSupport::As<Trail::ManuscriptInfo>) {
    return manuscriptFields.fromJSON(json);
}

// LibraryInfo

bool Trail::LibraryInfo::operator==(const LibraryInfo& o) const { return libraryFields.equal(*this, o); }
Json toJSON(const Trail::LibraryInfo& record) { return libraryFields.toJSON(record); }
Trail::LibraryInfo fromJSON(const Json& json, QuorlatSupport::As<Trail::LibraryInfo>) {
    return libraryFields.fromJSON(json);
}

// Run

bool Trail::Run::operator==(const Run& o) const { return runFields.equal(*this, o); }
Json toJSON(const Trail::Run& record) { return runFields.toJSON(record); }
Trail::Run fromJSON(const Json& json, QuorlatSupport::As<Trail::Run>) { return runFields.fromJSON(json); }

// Location

bool Trail::Location::operator==(const Location& o) const { return locationFields.equal(*this, o); }
Json toJSON(const Trail::Location& record) { return locationFields.toJSON(record); }
Trail::Location fromJSON(const Json& json, QuorlatSupport::As<Trail::Location>) {
    return locationFields.fromJSON(json);
}

// PaperRef

bool Trail::PaperRef::operator==(const PaperRef& o) const { return paperFields.equal(*this, o); }
Json toJSON(const Trail::PaperRef& record) { return paperFields.toJSON(record); }
Trail::PaperRef fromJSON(const Json& json, QuorlatSupport::As<Trail::PaperRef>) { return paperFields.fromJSON(json); }

// Evidence

bool Trail::Evidence::operator==(const Evidence& o) const { return evidenceFields.equal(*this, o); }
Json toJSON(const Trail::Evidence& record) { return evidenceFields.toJSON(record); }
Trail::Evidence fromJSON(const Json& json, QuorlatSupport::As<Trail::Evidence>) {
    return evidenceFields.fromJSON(json);
}

// CarriedOver

bool Trail::CarriedOver::operator==(const CarriedOver& o) const { return carriedOverFields.equal(*this, o); }
Json toJSON(const Trail::CarriedOver& record) { return carriedOverFields.toJSON(record); }
Trail::CarriedOver fromJSON(const Json& json, QuorlatSupport::As<Trail::CarriedOver>) {
    return carriedOverFields.fromJSON(json);
}

// UserDecision

const Trail::UserDecision& Trail::UserDecision::pending() {
    // One shared default instance; carriedDecision and readCheck hand it out for an untouched
    // decision.
    static const UserDecision decision{};
    return decision;
}

bool Trail::UserDecision::holdsUserWork() const noexcept {
    // A date or a carriedOver alone does not count as user work; a status other than pending, a
    // note, a passage or an unknown member does.
    return status != Status::pending || !note.empty() || evidence.has_value() || !unknownKeys.empty();
}

bool Trail::UserDecision::operator==(const UserDecision& o) const {
    return status == o.status && fieldEqual(note, o.note) && boxedEqual(date, o.date) &&
           boxedEqual(carriedOver, o.carriedOver) && boxedEqual(evidence, o.evidence) && unknownKeys == o.unknownKeys;
}

// "status", "note" and "date" are always written, with date as null when absent. carried_over and
// evidence are written only when present.
Json toJSON(const Trail::UserDecision& record) {
    Json j = Json::object();
    j["status"] = QuorlatSupport::rawValueJSON(record.status);
    j["note"] = record.note;
    j["date"] = record.date ? Json(*record.date) : Json(nullptr);
    if (record.carriedOver) j["carried_over"] = toJSON(*record.carriedOver);
    if (record.evidence) j["evidence"] = toJSON(*record.evidence);
    putUnknown(j, TrailKeys::decision, record.unknownKeys);
    return j;
}

namespace {

// Every member is lenient and sets the shared damaged flag when it fails, so one bad member leaves
// the rest of the decision intact.
Trail::UserDecision readDecision(const Json& json, bool* damaged, Repairs* repairs, const std::string& where) {
    using D = Trail::UserDecision;
    JsonReader r(json, "user_decision");
    D d;
    d.unknownKeys = unknownMembers(json, TrailKeys::decision);
    reportUnknown(r.find("carried_over"), TrailKeys::carriedOver, where + ".carried_over", repairs);
    reportUnknown(r.find("evidence"), TrailKeys::evidence, where + ".evidence", repairs);
    d.status = lenient<D::Status>(
        r, "status", D::Status::pending,
        [](const Json& v) { return QuorlatSupport::rawValueFromJSON<D::Status>(v, "status"); }, damaged);
    d.note = lenient<std::string>(r, "note", "", readString, damaged);
    d.date = lenientOptional<std::string>(r, "date", readString, damaged);
    d.carriedOver =
        lenientOptional<Trail::CarriedOver>(r, "carried_over", QuorlatSupport::fromJSON<Trail::CarriedOver>, damaged);
    d.evidence = lenientOptional<Trail::Evidence>(r, "evidence", QuorlatSupport::fromJSON<Trail::Evidence>, damaged);
    return d;
}

}  // namespace

Trail::UserDecision fromJSON(const Json& json, QuorlatSupport::As<Trail::UserDecision>) {
    // No flag and no reporting: the decision is read just as leniently, but silently.
    return readDecision(json, nullptr, nullptr, {});
}

// ReusableAnswer

bool Trail::ReusableAnswer::operator==(const ReusableAnswer& o) const {
    return answer == o.answer && fieldEqual(judgedIn, o.judgedIn) && fieldEqual(method, o.method);
}

// Check

std::vector<std::string> Trail::Check::allCiteKeys() const {
    // Without citeKeys the single citeKey is the list. For example, citeKeys ["b", "a", "b"] gives
    // ["a", "b"], and two spellings whose NFC forms are equal count as one key, written as the
    // first spelling.
    const std::vector<std::string> keys = citeKeys ? *citeKeys : std::vector<std::string>{citeKey};
    // Composed form for ordering and for telling repeats, the key as written
    // for the result (the first spelling of each key wins).
    std::vector<std::pair<std::string, std::string>> composed;
    composed.reserve(keys.size());
    for (const auto& key : keys) {
        std::string c = QuorlatSupport::nfc(key);  // returns ASCII text as it is, without normalising
        bool seen = false;
        for (const auto& [k, _] : composed)
            if (k == c) {
                seen = true;
                break;
            }
        if (!seen) composed.emplace_back(std::move(c), key);
    }
    // Byte order of UTF-8 is code point order.
    std::stable_sort(composed.begin(), composed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(composed.size());
    for (auto& [_, key] : composed) out.push_back(std::move(key));
    return out;
}

// Members under unknown keys count as user work too, since dropping the check would lose them.
bool Trail::Check::holdsUserWork() const noexcept { return userDecision.holdsUserWork() || !unknownKeys.empty(); }

bool Trail::Check::operator==(const Check& o) const {
    return checkFields.equal(*this, o) && unknownKeys == o.unknownKeys;
}

Json toJSON(const Trail::Check& record) {
    Json j = checkFields.toJSON(record);
    putUnknown(j, TrailKeys::check, record.unknownKeys);
    return j;
}

namespace {

// The table is read first, so c.id is set before it is used in the "check <id>" prefix of the
// reports. Errors from the strict fields go out of here to the caller.
Trail::Check readCheck(const Json& json, Repairs* repairs) {
    JsonReader r(json, "check");
    Trail::Check c;
    checkFields.readInto(r, c);
    c.unknownKeys = unknownMembers(json, TrailKeys::check);
    const std::string where = "check " + c.id;
    reportUnknown(r.find("location"), TrailKeys::location, where + ".location", repairs);
    reportUnknown(r.find("paper"), TrailKeys::paper, where + ".paper", repairs);
    reportUnknown(r.find("evidence"), TrailKeys::evidence, where + ".evidence", repairs);
    bool damaged = false;
    // damaged is set either by a member inside the decision or by the decision as a whole not
    // being readable; both cases give one note.
    c.userDecision = lenient<Trail::UserDecision>(
        r, "user_decision", Trail::UserDecision::pending(),
        [&](const Json& v) { return readDecision(v, &damaged, repairs, where + ".user_decision"); }, &damaged);
    if (damaged) note(repairs, "check " + c.id + ": part of the user decision could not be read");
    reportNotWrittenBack(r, "judged_by", c.judgedBy, where, repairs);
    reportNotWrittenBack(r, "model_answer", c.modelAnswer, where, repairs);
    reportNotWrittenBack(r, "signals", c.signals, where, repairs);
    return c;
}

// A list of checks, element by element: an element that cannot be read is
// left out and reported; the others are kept. A value that is not a list
// gives no checks, reported too (it held something).
std::vector<Trail::Check> readChecks(const JsonReader& r, std::string_view key, Repairs* repairs) {
    // A missing key gives no checks and reports nothing.
    std::vector<Trail::Check> checks;
    const Json* list = r.find(key);
    if (!list) return checks;
    if (!list->is_array()) {
        note(repairs, std::string(key) + ": not a list");
        return checks;
    }
    checks.reserve(list->size());
    std::size_t index = 0;
    for (const Json& element : *list) {
        try {
            checks.push_back(readCheck(element, repairs));
        } catch (const JsonError& e) {
            note(repairs, std::string(key) + "[" + std::to_string(index) + "] could not be read: " + e.what());
        }
        ++index;
    }
    return checks;
}

}  // namespace

Trail::Check fromJSON(const Json& json, QuorlatSupport::As<Trail::Check>) { return readCheck(json, nullptr); }

// Version

Trail::Version fromJSON(const Json& json, QuorlatSupport::As<Trail::Version>) {
    // Only schema_version is read, and strictly: a missing or non-integer value throws.
    JsonReader r(json, "trail");
    return Trail::Version{r.integer("schema_version")};
}

// Trail

Trail::Trail(ManuscriptInfo manuscript, LibraryInfo library, Run run, std::vector<Check> checks,
             std::optional<Health> health)
    : manuscript(std::move(manuscript)),
      library(std::move(library)),
      run(std::move(run)),
      checks(std::move(checks)),
      health(std::move(health)) {}

bool Trail::operator==(const Trail& o) const {
    // retiredChecks and unknownKeys take part in the comparison, so two trails that differ only
    // there are not equal.
    return schemaVersion == o.schemaVersion && manuscript == o.manuscript && library == o.library && run == o.run &&
           checks == o.checks && health == o.health && retiredChecks == o.retiredChecks && unknownKeys == o.unknownKeys;
}

Json toJSON(const Trail& record) {
    Json j = Json::object();
    // health is written only when present, and retired_checks only when it is not empty. Unknown
    // members are added last.
    j["schema_version"] = record.schemaVersion;
    j["manuscript"] = toJSON(record.manuscript);
    j["library"] = toJSON(record.library);
    j["run"] = toJSON(record.run);
    j["checks"] = QuorlatSupport::jsonArray(record.checks);
    if (record.health) j["health"] = toJSON(*record.health);
    if (!record.retiredChecks.empty()) {
        j["retired_checks"] = QuorlatSupport::jsonArray(record.retiredChecks);
    }
    putUnknown(j, TrailKeys::trail, record.unknownKeys);
    return j;
}

namespace {

// The checks of one list as they were read while the file was parsed, and
// what reading them had to drop.
struct StreamedChecks {
    // Filled while parsing, one per list key.
    std::vector<Trail::Check> checks;
    Repairs repairs;
};

// The list under `key`: the checks read while parsing when the file holds a
// list there (left empty in the tree), else what the tree holds (nothing,
// or a value that is no list, which is reported).
std::vector<Trail::Check> takeChecks(const JsonReader& r, std::string_view key, StreamedChecks& streamed,
                                     Repairs* repairs) {
    // repairs must not be null. When the key held a list, the checks and notes gathered while
    // streaming are moved out and the tree is not read again. When it held anything else,
    // readChecks reports it as not a list.
    const Json* list = r.find(key);
    if (!list || !list->is_array()) return readChecks(r, key, repairs);
    repairs->insert(repairs->end(), std::make_move_iterator(streamed.repairs.begin()),
                    std::make_move_iterator(streamed.repairs.end()));
    return std::move(streamed.checks);
}

// Reads a trail from a parser that hands over each element of the two
// check lists as it ends: a check is kept as a record, never as a tree.
template <typename Parse>
Trail::Reading readStreamed(Parse parse) {
    // The map has exactly these two keys, and at() is used, so a callback for any other key
    // throws.
    std::map<std::string_view, StreamedChecks> streamed{{"checks", {}}, {"retired_checks", {}}};
    TrailParser::Lists lists;
    lists.keys = {"checks", "retired_checks"};
    // Each element is read as a check as soon as it ends and is not kept as a tree. An element
    // that cannot be read becomes a note with its index.
    lists.element = [&](std::string_view key, std::size_t index, Json&& element) {
        StreamedChecks& into = streamed.at(key);
        try {
            into.checks.push_back(readCheck(element, &into.repairs));
        } catch (const JsonError& e) {
            note(&into.repairs, std::string(key) + "[" + std::to_string(index) + "] could not be read: " + e.what());
        }
    };
    // Drops everything gathered for that list, so only what follows the restart is kept.
    lists.restart = [&](std::string_view key) { streamed.at(key) = StreamedChecks{}; };
    const Json json = parse(lists);
    const Trail::Version version = QuorlatSupport::fromJSON<Trail::Version>(json);
    // The version is checked before any other member is read, so a newer file fails whole rather
    // than being read leniently.
    if (version.schemaVersion > Trail::currentSchemaVersion) throw Trail::NewerSchemaError(version.schemaVersion);

    Trail::Reading reading;
    Repairs* repairs = &reading.repairs;
    JsonReader r(json, "trail");
    Trail& t = reading.trail;
    t.schemaVersion = version.schemaVersion;
    // The manuscript is the one strict member: if it is missing or bad the whole read throws.
    // library, run and health fall back to their defaults instead.
    t.manuscript = QuorlatSupport::fromJSON<Trail::ManuscriptInfo>(r.require("manuscript"));
    t.library =
        lenient<Trail::LibraryInfo>(r, "library", Trail::LibraryInfo{}, QuorlatSupport::fromJSON<Trail::LibraryInfo>);
    t.run = lenient<Trail::Run>(r, "run", Trail::Run{}, QuorlatSupport::fromJSON<Trail::Run>);
    t.checks = takeChecks(r, "checks", streamed.at("checks"), repairs);
    t.health = lenientOptional<Trail::Health>(r, "health", QuorlatSupport::fromJSON<Trail::Health>);
    t.retiredChecks = takeChecks(r, "retired_checks", streamed.at("retired_checks"), repairs);
    // Members under unknown top-level keys go into unknownKeys, to be written back on save.
    t.unknownKeys = unknownMembers(json, TrailKeys::trail);
    reportUnknown(r.find("manuscript"), TrailKeys::manuscript, "manuscript", repairs);
    reportUnknown(r.find("library"), TrailKeys::library, "library", repairs);
    reportUnknown(r.find("run"), TrailKeys::run, "run", repairs);
    reportNotWrittenBack(r, "health", t.health, "trail", repairs);
    // Run's judged_by is checked only when "run" is an object, since a JsonReader is built on it.
    if (const Json* run = r.find("run"); run && run->is_object())
        reportNotWrittenBack(JsonReader(*run, "run"), "judged_by", t.run.judgedBy, "run", repairs);
    return reading;
}

}  // namespace

Trail::Reading Trail::read(std::string_view bytes) {
    return readStreamed([&](const TrailParser::Lists& lists) { return TrailParser::parse(bytes, lists); });
}

Trail::Reading Trail::read(std::istream& input) {
    return readStreamed([&](const TrailParser::Lists& lists) { return TrailParser::parse(input, lists); });
}

// Any repairs noted while reading are thrown away.
Trail Trail::decode(std::string_view bytes) { return read(bytes).trail; }

std::filesystem::path Trail::fileURL(const std::filesystem::path& manuscript) {
    // Appends fileSuffix to the whole file name, extension and all. For example, /a/paper.tex with
    // suffix S gives /a/paper.texS, next to the manuscript.
    std::filesystem::path name = manuscript.filename();
    name += std::string(fileSuffix);
    return manuscript.parent_path() / name;
}

Trail::UserDecision Trail::Check::carriedDecision(double similarity) const {
    // A pending decision carries only when the user wrote something into it
    // (a note or a passage); an untouched one gives the shared pending one.
    if (!userDecision.holdsUserWork()) return UserDecision::pending();
    UserDecision d;
    d.status = userDecision.status;
    d.note = userDecision.note;
    d.date = userDecision.date;
    d.evidence = userDecision.evidence;
    d.unknownKeys = userDecision.unknownKeys;
    // In a chain of carries, the first claim's hash and text are kept, and the similarity is the
    // lowest seen. For example, an earlier 0.9 with a new 0.8 gives 0.8.
    if (const auto& earlier = userDecision.carriedOver)
        d.carriedOver =
            CarriedOver{earlier->fromClaimHash, earlier->fromText, std::min(similarity, earlier->similarity)};
    else
        d.carriedOver = CarriedOver{claimHash, claimText, similarity};
    return d;
}

Trail Trail::carryingOver(const Trail* previous) const {
    // A null previous trail gives an unchanged copy of this one.
    if (!previous) return *this;
    TrailCarryOver carryOver(*previous);
    return carryOver.apply(*this);
}

}  // namespace CheckCore
