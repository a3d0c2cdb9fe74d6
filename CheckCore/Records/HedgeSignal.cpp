#include "CheckCore/Records/HedgeSignal.h"

#include <functional>

#include "CheckCore/Records/NestedDecoding.h"
#include "ReferenceHealth/Support/RecordFields.h"

namespace CheckCore {

std::size_t hashValue(HedgeSignal::Kind kind) noexcept {
    return std::hash<std::string_view>{}(Support::rawValue(kind));
}

namespace {

// Reading is lenient: a missing or mistyped member reads as empty (absent
// for "found_by") and unknown kinds are skipped, so a signal written by a
// newer version still reads. Only a value that is not an object fails.
constexpr auto hedgeSignalFields = Support::recordFields(
    "HedgeSignal", Support::NestedErrors::atKey, Support::field("kinds", &HedgeSignal::kinds, KnownRawValues{}),
    Support::field("evidence_terms", &HedgeSignal::evidenceTerms, DefaultWhenUnreadable{}),
    Support::field("claim_terms", &HedgeSignal::claimTerms, DefaultWhenUnreadable{}),
    Support::field("found_by", &HedgeSignal::foundBy, DefaultWhenUnreadable{}));

}  // namespace

bool HedgeSignal::operator==(const HedgeSignal& o) const { return hedgeSignalFields.equal(*this, o); }
std::size_t HedgeSignal::hash() const { return hedgeSignalFields.hash(*this); }
Support::Json HedgeSignal::toJSON() const { return hedgeSignalFields.toJSON(*this); }
HedgeSignal HedgeSignal::fromJSON(const Support::Json& json) { return hedgeSignalFields.fromJSON(json); }

}  // namespace CheckCore
