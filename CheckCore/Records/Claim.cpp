#include "CheckCore/Records/Claim.h"

#include <unordered_set>

#include "ReferenceHealth/Support/RecordFields.h"
#include "ReferenceHealth/Support/Unicode.h"

namespace CheckCore {

namespace {

constexpr auto sourceLocationFields = Support::recordFields(
    "SourceLocation", Support::NestedErrors::atKey, Support::field("file", &SourceLocation::file),
    Support::field("line", &SourceLocation::line), Support::field("paragraph", &SourceLocation::paragraph),
    Support::field("page", &SourceLocation::page));

constexpr auto citedWorkFields = Support::recordFields(
    "CitedWork", Support::NestedErrors::atKey, Support::field("key", &CitedWork::key),
    Support::field("locator", &CitedWork::locator), Support::field("embedded", &CitedWork::embedded));

constexpr auto claimFields =
    Support::recordFields("Claim", Support::NestedErrors::atKey, Support::field("index", &Claim::index),
                          Support::field("text", &Claim::text), Support::field("sourceText", &Claim::sourceText),
                          Support::field("works", &Claim::works), Support::field("location", &Claim::location));

}  // namespace

// SourceLocation

bool SourceLocation::operator==(const SourceLocation& o) const { return sourceLocationFields.equal(*this, o); }
std::size_t SourceLocation::hash() const { return sourceLocationFields.hash(*this); }
Support::Json SourceLocation::toJSON() const { return sourceLocationFields.toJSON(*this); }
SourceLocation SourceLocation::fromJSON(const Support::Json& json) { return sourceLocationFields.fromJSON(json); }

// CitedWork

bool CitedWork::operator==(const CitedWork& o) const { return citedWorkFields.equal(*this, o); }
std::size_t CitedWork::hash() const { return citedWorkFields.hash(*this); }
Support::Json CitedWork::toJSON() const { return citedWorkFields.toJSON(*this); }
CitedWork CitedWork::fromJSON(const Support::Json& json) { return citedWorkFields.fromJSON(json); }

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

bool Claim::operator==(const Claim& o) const { return claimFields.equal(*this, o); }
std::size_t Claim::hash() const { return claimFields.hash(*this); }
Support::Json Claim::toJSON() const { return claimFields.toJSON(*this); }
Claim Claim::fromJSON(const Support::Json& json) { return claimFields.fromJSON(json); }

// Manuscript

std::vector<std::string> Manuscript::citedKeys() const {
    std::vector<std::string> out = Claim::uniqueKeys(claims);
    if (usedKeys.empty()) return out;
    std::unordered_set<std::string, Support::CanonicalHash, Support::CanonicalEqual> seen(out.begin(), out.end());
    for (const std::string& key : usedKeys)
        if (seen.insert(key).second) out.push_back(key);
    return out;
}

}  // namespace CheckCore
