#include "ReferenceHealth/Model/Finding.h"

#include "ReferenceHealth/Support/RecordFields.h"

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

namespace {

// Severities are stored as their integer raw values.
struct SeverityNumber {
    void write(Support::Json& object, const char* key, Severity severity) const {
        object[key] = severityJSON(severity);
    }
    void read(const Support::JsonReader& reader, const char* key, Severity& out) const {
        out = severityFromJSON(reader.require(key), reader.where(key));
    }
};

constexpr auto fieldDifferenceFields = Support::recordFields(
    "FieldDifference", Support::NestedErrors::asIs, Support::field("field", &FieldDifference::field),
    Support::field("ours", &FieldDifference::ours), Support::field("theirs", &FieldDifference::theirs));

constexpr auto findingFields = Support::recordFields(
    "Finding", Support::NestedErrors::asIs, Support::field("kind", &Finding::kind),
    Support::field("severity", &Finding::severity, SeverityNumber{}), Support::field("notice", &Finding::notice),
    Support::field("differences", &Finding::differences), Support::field("suggestedDOI", &Finding::suggestedDOI),
    Support::field("keys", &Finding::keys), Support::field("sources", &Finding::sources),
    Support::field("detail", &Finding::detail));

}  // namespace

Support::Json FieldDifference::toJSON() const { return fieldDifferenceFields.toJSON(*this); }
FieldDifference FieldDifference::fromJSON(const Support::Json& json) { return fieldDifferenceFields.fromJSON(json); }
bool FieldDifference::operator==(const FieldDifference& o) const { return fieldDifferenceFields.equal(*this, o); }
std::size_t FieldDifference::hash() const { return fieldDifferenceFields.hash(*this); }

Support::Json Finding::toJSON() const { return findingFields.toJSON(*this); }
Finding Finding::fromJSON(const Support::Json& json) { return findingFields.fromJSON(json); }
bool Finding::operator==(const Finding& o) const { return findingFields.equal(*this, o); }
std::size_t Finding::hash() const { return findingFields.hash(*this); }

}  // namespace ReferenceHealth
