#include "CheckCore/Records/Claim.h"

#include <unordered_set>

#include "CheckCore/Records/NestedDecoding.h"
#include "ReferenceHealth/Support/Hash.h"
#include "ReferenceHealth/Support/Unicode.h"

namespace CheckCore {

using Support::fieldEqual;

// SourceLocation

bool SourceLocation::operator==(const SourceLocation& o) const {
    return fieldEqual(file, o.file) && fieldEqual(line, o.line) && fieldEqual(paragraph, o.paragraph) &&
           fieldEqual(page, o.page);
}

std::size_t SourceLocation::hash() const {
    Support::Hasher h;
    h.add(file);
    h.add(line);
    h.add(paragraph);
    h.add(page);
    return h.value();
}

Support::Json SourceLocation::toJSON() const {
    Support::Json j = Support::Json::object();
    j["file"] = file;
    Support::putOptional(j, "line", line);
    Support::putOptional(j, "paragraph", paragraph);
    Support::putOptional(j, "page", page);
    return j;
}

SourceLocation SourceLocation::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "SourceLocation");
    return SourceLocation{r.string("file"), r.optionalInteger("line"), r.optionalInteger("paragraph"),
                          r.optionalInteger("page")};
}

// CitedWork

bool CitedWork::operator==(const CitedWork& o) const {
    return fieldEqual(key, o.key) && fieldEqual(locator, o.locator) && fieldEqual(embedded, o.embedded);
}

std::size_t CitedWork::hash() const {
    Support::Hasher h;
    h.add(key);
    h.add(locator);
    h.add(embedded);
    return h.value();
}

Support::Json CitedWork::toJSON() const {
    Support::Json j = Support::Json::object();
    j["key"] = key;
    Support::putOptional(j, "locator", locator);
    if (embedded) j["embedded"] = embedded->toJSON();
    return j;
}

CitedWork CitedWork::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "CitedWork");
    CitedWork work;
    work.key = r.string("key");
    work.locator = r.optionalString("locator");
    work.embedded = r.optionalObject<Reference>("embedded", nestedAt(r, "embedded", Reference::fromJSON));
    return work;
}

// Claim

std::vector<std::string> Claim::keys() const {
    std::vector<std::string> out;
    out.reserve(works.size());
    for (const CitedWork& work : works) out.push_back(work.key);
    return out;
}

std::vector<std::string> Claim::uniqueKeys(const std::vector<Claim>& claims) {
    std::vector<std::string> out;
    std::unordered_set<std::string, Support::CanonicalHash, Support::CanonicalEqual> seen;
    for (const Claim& claim : claims)
        for (const CitedWork& work : claim.works)
            if (seen.insert(work.key).second) out.push_back(work.key);
    return out;
}

bool Claim::operator==(const Claim& o) const {
    return fieldEqual(index, o.index) && fieldEqual(text, o.text) && fieldEqual(sourceText, o.sourceText) &&
           fieldEqual(works, o.works) && fieldEqual(location, o.location);
}

std::size_t Claim::hash() const {
    Support::Hasher h;
    h.add(index);
    h.add(text);
    h.add(sourceText);
    h.add(works);
    h.add(location);
    return h.value();
}

Support::Json Claim::toJSON() const {
    Support::Json j = Support::Json::object();
    j["index"] = index;
    j["text"] = text;
    j["sourceText"] = sourceText;
    j["works"] = Support::jsonArray(works);
    j["location"] = location.toJSON();
    return j;
}

Claim Claim::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Claim");
    Claim claim;
    claim.index = r.integer("index");
    claim.text = r.string("text");
    claim.sourceText = r.string("sourceText");
    claim.works = r.list<CitedWork>("works", nestedAt(r, "works", CitedWork::fromJSON));
    claim.location = r.object<SourceLocation>("location", nestedAt(r, "location", SourceLocation::fromJSON));
    return claim;
}

// Manuscript

std::vector<std::string> Manuscript::citedKeys() const { return Claim::uniqueKeys(claims); }

}  // namespace CheckCore
