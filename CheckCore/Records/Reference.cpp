/*
 * Gives Reference its equality, hashing and JSON forms through one field table, and offers a way
 * to build a reference with its DOI normalised.
 */
#include "CheckCore/Records/Reference.h"

#include <utility>

#include "CheckCore/Records/DOI.h"
#include "CheckCore/Records/JSONForms.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

// Takes the fields by value and returns them with doi passed through DOI::normalize when present;
// an absent doi stays absent. Decoding does not call this, so a caller must apply it to get a
// normalised DOI.
Reference Reference::withNormalizedDOI(Reference fields) {
    if (fields.doi) fields.doi = DOI::normalize(*fields.doi);
    return fields;
}

namespace {

constexpr auto referenceFields = QuorlatSupport::recordFields(
    "Reference", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("key", &Reference::key),
    // Read exactly as written, never normalised.
    QuorlatSupport::field("doi", &Reference::doi), QuorlatSupport::field("title", &Reference::title),
    QuorlatSupport::field("authors", &Reference::authors), QuorlatSupport::field("year", &Reference::year),
    QuorlatSupport::field("file", &Reference::file), QuorlatSupport::field("libraryID", &Reference::libraryID),
    QuorlatSupport::field("notices", &Reference::notices), QuorlatSupport::field("journal", &Reference::journal),
    QuorlatSupport::field("volume", &Reference::volume), QuorlatSupport::field("pages", &Reference::pages),
    // Not prefixed with the key: the failure reads "Not a paper ref: <text>".
    QuorlatSupport::field("familyRef", &Reference::familyRef, QuorlatSupport::NestedErrorsAsIs{}));

}  // namespace

// Compares doi as stored, with no normalisation, so equality and hash depend on whether
// withNormalizedDOI was applied.
bool Reference::operator==(const Reference& o) const { return referenceFields.equal(*this, o); }
std::size_t Reference::hash() const { return referenceFields.hash(*this); }
QuorlatSupport::Json toJSON(const Reference& record) { return referenceFields.toJSON(record); }
Reference fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Reference>) {
    return referenceFields.fromJSON(json);
}

}  // namespace CheckCore
