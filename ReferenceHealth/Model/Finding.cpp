#include "ReferenceHealth/Model/Finding.h"

#include "QuorlatSupport/RecordFields.h"
#include "ReferenceHealth/Model/JSONForms.h"

namespace ReferenceHealth {

std::optional<Severity> severityFromRawValue(std::int64_t raw) noexcept {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<Severity>(raw);
}

QuorlatSupport::Json severityJSON(Severity severity) { return QuorlatSupport::Json(rawValue(severity)); }

Severity severityFromJSON(const QuorlatSupport::Json& json, std::string_view what) {
    const std::int64_t raw = QuorlatSupport::asInteger(json, what);
    if (auto severity = severityFromRawValue(raw)) return *severity;
    throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::dataCorrupted,
                                    std::string(what) + ": no severity " + std::to_string(raw));
}

namespace {

// Severities are stored as their integer raw values.
struct SeverityNumber {
    void write(QuorlatSupport::Json& object, const char* key, Severity severity) const {
        object[key] = severityJSON(severity);
    }
    void read(const QuorlatSupport::JsonReader& reader, const char* key, Severity& out) const {
        out = severityFromJSON(reader.require(key), reader.where(key));
    }
};

constexpr auto fieldDifferenceFields = QuorlatSupport::recordFields(
    "FieldDifference", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("field", &FieldDifference::field),
    QuorlatSupport::field("ours", &FieldDifference::ours), QuorlatSupport::field("theirs", &FieldDifference::theirs));

constexpr auto findingFields = QuorlatSupport::recordFields(
    "Finding", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("kind", &Finding::kind),
    QuorlatSupport::field("severity", &Finding::severity, SeverityNumber{}),
    QuorlatSupport::field("notice", &Finding::notice), QuorlatSupport::field("differences", &Finding::differences),
    QuorlatSupport::field("suggestedDOI", &Finding::suggestedDOI), QuorlatSupport::field("keys", &Finding::keys),
    QuorlatSupport::field("sources", &Finding::sources), QuorlatSupport::field("detail", &Finding::detail));

}  // namespace

QuorlatSupport::Json toJSON(const FieldDifference& record) { return fieldDifferenceFields.toJSON(record); }
FieldDifference fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FieldDifference>) {
    return fieldDifferenceFields.fromJSON(json);
}
bool FieldDifference::operator==(const FieldDifference& o) const { return fieldDifferenceFields.equal(*this, o); }
std::size_t FieldDifference::hash() const { return fieldDifferenceFields.hash(*this); }

QuorlatSupport::Json toJSON(const Finding& record) { return findingFields.toJSON(record); }
Finding fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Finding>) { return findingFields.fromJSON(json); }
bool Finding::operator==(const Finding& o) const { return findingFields.equal(*this, o); }
std::size_t Finding::hash() const { return findingFields.hash(*this); }

}  // namespace ReferenceHealth
