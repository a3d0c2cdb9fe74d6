#include "ReferenceHealth/Model/Finding.h"

#include "ReferenceHealth/Support/Hash.h"

namespace ReferenceHealth {

std::optional<Severity> severityFromRawValue(std::int64_t raw) noexcept {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<Severity>(raw);
}

Support::Json severityJSON(Severity severity) { return Support::Json(rawValue(severity)); }

Severity severityFromJSON(const Support::Json& json, std::string_view what) {
    const std::int64_t raw = Support::asInteger(json, what);
    if (auto severity = severityFromRawValue(raw)) return *severity;
    throw Support::JsonError(Support::JsonFailure::dataCorrupted,
                             std::string(what) + ": no severity " + std::to_string(raw));
}

Support::Json FieldDifference::toJSON() const {
    Support::Json j = Support::Json::object();
    j["field"] = Support::rawValueJSON(field);
    j["ours"] = ours;
    j["theirs"] = theirs;
    return j;
}

FieldDifference FieldDifference::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "FieldDifference");
    FieldDifference d;
    d.field = Support::rawValueFromJSON<BibField>(r.require("field"), r.where("field"));
    d.ours = r.string("ours");
    d.theirs = r.string("theirs");
    return d;
}

bool FieldDifference::operator==(const FieldDifference& o) const {
    return field == o.field && Support::fieldEqual(ours, o.ours) && Support::fieldEqual(theirs, o.theirs);
}

std::size_t FieldDifference::hash() const {
    Support::Hasher h;
    h.add(static_cast<std::int64_t>(field));
    h.add(ours);
    h.add(theirs);
    return h.value();
}

Support::Json Finding::toJSON() const {
    Support::Json j = Support::Json::object();
    j["kind"] = Support::rawValueJSON(kind);
    j["severity"] = severityJSON(severity);
    if (notice) j["notice"] = notice->toJSON();
    j["differences"] = Support::jsonArray(differences);
    Support::putOptional(j, "suggestedDOI", suggestedDOI);
    j["keys"] = keys;
    Support::Json sourceList = Support::Json::array();
    for (RecordSource s : sources) sourceList.push_back(Support::rawValueJSON(s));
    j["sources"] = std::move(sourceList);
    Support::putOptional(j, "detail", detail);
    return j;
}

Finding Finding::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Finding");
    Finding f;
    f.kind = Support::rawValueFromJSON<Kind>(r.require("kind"), r.where("kind"));
    f.severity = severityFromJSON(r.require("severity"), r.where("severity"));
    f.notice = r.optionalObject<Notice>("notice", [](const Support::Json& e) { return Notice::fromJSON(e); });
    f.differences = r.list<FieldDifference>("differences",
                                            [](const Support::Json& e) { return FieldDifference::fromJSON(e); });
    f.suggestedDOI = r.optionalString("suggestedDOI");
    f.keys = r.strings("keys");
    const std::string where = r.where("sources");
    f.sources = r.list<RecordSource>("sources", [&](const Support::Json& e) {
        return Support::rawValueFromJSON<RecordSource>(e, where);
    });
    f.detail = r.optionalString("detail");
    return f;
}

bool Finding::operator==(const Finding& o) const {
    using Support::fieldEqual;
    return kind == o.kind && severity == o.severity && notice == o.notice && differences == o.differences &&
           fieldEqual(suggestedDOI, o.suggestedDOI) && fieldEqual(keys, o.keys) && sources == o.sources &&
           fieldEqual(detail, o.detail);
}

std::size_t Finding::hash() const {
    Support::Hasher h;
    h.add(static_cast<std::int64_t>(kind));
    h.add(static_cast<std::int64_t>(severity));
    h.add(notice);
    h.add(differences);
    h.add(suggestedDOI);
    h.add(keys);
    h.combine(sources.size());
    for (RecordSource s : sources) h.add(static_cast<std::int64_t>(s));
    h.add(detail);
    return h.value();
}

}  // namespace ReferenceHealth
