#include "CheckCore/Records/Claim.h"

#include <unordered_set>

#include "CheckCore/Records/JSONForms.h"
#include "QuorlatSupport/RecordFields.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

constexpr auto sourceLocationFields = QuorlatSupport::recordFields(
    "SourceLocation", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("file", &SourceLocation::file),
    QuorlatSupport::field("line", &SourceLocation::line),
    QuorlatSupport::field("paragraph", &SourceLocation::paragraph),
    QuorlatSupport::field("page", &SourceLocation::page));

constexpr auto citedWorkFields = QuorlatSupport::recordFields(
    "CitedWork", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("key", &CitedWork::key),
    QuorlatSupport::field("locator", &CitedWork::locator), QuorlatSupport::field("embedded", &CitedWork::embedded));

constexpr auto claimFields = QuorlatSupport::recordFields(
    "Claim", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("index", &Claim::index),
    QuorlatSupport::field("text", &Claim::text), QuorlatSupport::field("sourceText", &Claim::sourceText),
    QuorlatSupport::field("works", &Claim::works), QuorlatSupport::field("location", &Claim::location));

}  // namespace

// SourceLocation

bool SourceLocation::operator==(const SourceLocation& o) const { return sourceLocationFields.equal(*this, o); }
std::size_t SourceLocation::hash() const { return sourceLocationFields.hash(*this); }
QuorlatSupport::Json toJSON(const SourceLocation& record) { return sourceLocationFields.toJSON(record); }
SourceLocation fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<SourceLocation>) {
    return sourceLocationFields.fromJSON(json);
}

// CitedWork

bool CitedWork::operator==(const CitedWork& o) const { return citedWorkFields.equal(*this, o); }
std::size_t CitedWork::hash() const { return citedWorkFields.hash(*this); }
QuorlatSupport::Json toJSON(const CitedWork& record) { return citedWorkFields.toJSON(record); }
CitedWork fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<CitedWork>) {
    return citedWorkFields.fromJSON(json);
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
    std::unordered_set<std::string, QuorlatSupport::CanonicalHash, QuorlatSupport::CanonicalEqual> seen;
    for (const Claim& claim : claims)
        for (const CitedWork& work : claim.works)
            if (seen.insert(work.key).second) out.push_back(work.key);
    return out;
}

bool Claim::operator==(const Claim& o) const { return claimFields.equal(*this, o); }
std::size_t Claim::hash() const { return claimFields.hash(*this); }
QuorlatSupport::Json toJSON(const Claim& record) { return claimFields.toJSON(record); }
Claim fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Claim>) { return claimFields.fromJSON(json); }

// Manuscript

std::vector<std::string> Manuscript::citedKeys() const {
    std::vector<std::string> out = Claim::uniqueKeys(claims);
    if (usedKeys.empty()) return out;
    std::unordered_set<std::string, QuorlatSupport::CanonicalHash, QuorlatSupport::CanonicalEqual> seen(out.begin(),
                                                                                                        out.end());
    for (const std::string& key : usedKeys)
        if (seen.insert(key).second) out.push_back(key);
    return out;
}

}  // namespace CheckCore
