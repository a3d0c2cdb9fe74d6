#include "CheckCore/Records/Reference.h"

#include <utility>

#include "CheckCore/Records/DOI.h"
#include "ReferenceHealth/Support/RecordFields.h"

namespace CheckCore {

Reference Reference::withNormalizedDOI(Reference fields) {
    if (fields.doi) fields.doi = DOI::normalize(*fields.doi);
    return fields;
}

namespace {

constexpr auto referenceFields = Support::recordFields(
    "Reference", Support::NestedErrors::atKey, Support::field("key", &Reference::key),
    // Read exactly as written, never normalised.
    Support::field("doi", &Reference::doi), Support::field("title", &Reference::title),
    Support::field("authors", &Reference::authors), Support::field("year", &Reference::year),
    Support::field("file", &Reference::file), Support::field("libraryID", &Reference::libraryID),
    Support::field("notices", &Reference::notices), Support::field("journal", &Reference::journal),
    Support::field("volume", &Reference::volume), Support::field("pages", &Reference::pages),
    // Not prefixed with the key: the failure reads "Not a paper ref: <text>".
    Support::field("familyRef", &Reference::familyRef, Support::NestedErrorsAsIs{}));

}  // namespace

bool Reference::operator==(const Reference& o) const { return referenceFields.equal(*this, o); }
std::size_t Reference::hash() const { return referenceFields.hash(*this); }
Support::Json Reference::toJSON() const { return referenceFields.toJSON(*this); }
Reference Reference::fromJSON(const Support::Json& json) { return referenceFields.fromJSON(json); }

}  // namespace CheckCore
