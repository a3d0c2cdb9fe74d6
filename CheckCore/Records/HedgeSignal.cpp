#include "CheckCore/Records/HedgeSignal.h"

#include <functional>

#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Records/NestedDecoding.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

std::size_t hashValue(HedgeSignal::Kind kind) noexcept {
    return std::hash<std::string_view>{}(QuorlatSupport::rawValue(kind));
}

namespace {

// Reading is lenient: a missing or mistyped member reads as empty (absent
// for "found_by") and unknown kinds are skipped, so a signal written by a
// newer version still reads. Only a value that is not an object fails.
constexpr auto hedgeSignalFields = QuorlatSupport::recordFields(
    "HedgeSignal", QuorlatSupport::NestedErrors::atKey,
    QuorlatSupport::field("kinds", &HedgeSignal::kinds, KnownRawValues{}),
    QuorlatSupport::field("evidence_terms", &HedgeSignal::evidenceTerms, DefaultWhenUnreadable{}),
    QuorlatSupport::field("claim_terms", &HedgeSignal::claimTerms, DefaultWhenUnreadable{}),
    QuorlatSupport::field("found_by", &HedgeSignal::foundBy, DefaultWhenUnreadable{}));

}  // namespace

bool HedgeSignal::operator==(const HedgeSignal& o) const { return hedgeSignalFields.equal(*this, o); }
std::size_t HedgeSignal::hash() const { return hedgeSignalFields.hash(*this); }
QuorlatSupport::Json toJSON(const HedgeSignal& record) { return hedgeSignalFields.toJSON(record); }
HedgeSignal fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<HedgeSignal>) {
    return hedgeSignalFields.fromJSON(json);
}

}  // namespace CheckCore
