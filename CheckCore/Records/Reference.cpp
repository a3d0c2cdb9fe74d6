#include "CheckCore/Records/Reference.h"

#include <utility>

#include "CheckCore/Records/DOI.h"
#include "ReferenceHealth/Support/Hash.h"

namespace CheckCore {

Reference Reference::withNormalizedDOI(Reference fields) {
    if (fields.doi) fields.doi = DOI::normalize(*fields.doi);
    return fields;
}

bool Reference::operator==(const Reference& o) const {
    using Support::fieldEqual;
    return fieldEqual(key, o.key) && fieldEqual(doi, o.doi) && fieldEqual(title, o.title) &&
           fieldEqual(authors, o.authors) && fieldEqual(year, o.year) && fieldEqual(file, o.file) &&
           fieldEqual(libraryID, o.libraryID) && fieldEqual(notices, o.notices) && fieldEqual(journal, o.journal) &&
           fieldEqual(volume, o.volume) && fieldEqual(pages, o.pages) && fieldEqual(familyRef, o.familyRef);
}

std::size_t Reference::hash() const {
    Support::Hasher h;
    h.add(key);
    h.add(doi);
    h.add(title);
    h.add(authors);
    h.add(year);
    h.add(file);
    h.add(libraryID);
    h.add(notices);
    h.add(journal);
    h.add(volume);
    h.add(pages);
    h.add(familyRef);
    return h.value();
}

Support::Json Reference::toJSON() const {
    Support::Json j = Support::Json::object();
    j["key"] = key;
    Support::putOptional(j, "doi", doi);
    Support::putOptional(j, "title", title);
    j["authors"] = authors;
    Support::putOptional(j, "year", year);
    Support::putOptional(j, "file", file);
    Support::putOptional(j, "libraryID", libraryID);
    j["notices"] = notices;
    Support::putOptional(j, "journal", journal);
    Support::putOptional(j, "volume", volume);
    Support::putOptional(j, "pages", pages);
    if (familyRef) j["familyRef"] = familyRef->toJSON();
    return j;
}

Reference Reference::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Reference");
    Reference ref;
    ref.key = r.string("key");
    ref.doi = r.optionalString("doi");
    ref.title = r.optionalString("title");
    ref.authors = r.strings("authors");
    ref.year = r.optionalInteger("year");
    ref.file = r.optionalString("file");
    ref.libraryID = r.optionalString("libraryID");
    ref.notices = r.strings("notices");
    ref.journal = r.optionalString("journal");
    ref.volume = r.optionalString("volume");
    ref.pages = r.optionalString("pages");
    // Not prefixed with the key: the failure reads "Not a paper ref: <text>".
    ref.familyRef = r.optionalObject<FamilyRef>("familyRef", FamilyRef::fromJSON);
    return ref;
}

}  // namespace CheckCore
