#include "CheckCore/Records/Reference.h"

#include <utility>

#include "CheckCore/Records/DOI.h"
#include "ReferenceHealth/Support/RecordFields.h"

namespace CheckCore {

Reference::Reference(std::string key, std::optional<std::string> doi, std::optional<std::string> title,
                     std::vector<std::string> authors, std::optional<std::int64_t> year,
                     std::optional<std::string> file, std::optional<std::string> libraryID,
                     std::vector<std::string> notices, std::optional<std::string> journal,
                     std::optional<std::string> volume, std::optional<std::string> pages,
                     std::optional<FamilyRef> familyRef)
    : key(std::move(key)),
      doi(doi ? DOI::normalize(*doi) : std::nullopt),
      title(std::move(title)),
      authors(std::move(authors)),
      year(year),
      file(std::move(file)),
      libraryID(std::move(libraryID)),
      notices(std::move(notices)),
      journal(std::move(journal)),
      volume(std::move(volume)),
      pages(std::move(pages)),
      familyRef(std::move(familyRef)) {}

namespace {

constexpr auto referenceFields = Support::recordFields(
    "Reference", Support::NestedErrors::atKey,
    Support::field("key", &Reference::key),
    // Read exactly as written, never normalised.
    Support::field("doi", &Reference::doi),
    Support::field("title", &Reference::title),
    Support::field("authors", &Reference::authors),
    Support::field("year", &Reference::year),
    Support::field("file", &Reference::file),
    Support::field("libraryID", &Reference::libraryID),
    Support::field("notices", &Reference::notices),
    Support::field("journal", &Reference::journal),
    Support::field("volume", &Reference::volume),
    Support::field("pages", &Reference::pages),
    // Not prefixed with the key: the failure reads "Not a paper ref: <text>".
    Support::field("familyRef", &Reference::familyRef, Support::NestedErrorsAsIs{}));

}  // namespace

bool Reference::operator==(const Reference& o) const { return referenceFields.equal(*this, o); }
std::size_t Reference::hash() const { return referenceFields.hash(*this); }
Support::Json Reference::toJSON() const { return referenceFields.toJSON(*this); }
Reference Reference::fromJSON(const Support::Json& json) { return referenceFields.fromJSON(json); }

}  // namespace CheckCore
