#include "CheckCore/Records/HedgeSignal.h"

#include <functional>

#include "CheckCore/Records/NestedDecoding.h"
#include "ReferenceHealth/Support/Hash.h"

namespace CheckCore {

using Support::fieldEqual;

std::size_t hashValue(HedgeSignal::Kind kind) noexcept {
    return std::hash<std::string_view>{}(Support::rawValue(kind));
}

bool HedgeSignal::operator==(const HedgeSignal& o) const {
    return kinds == o.kinds && fieldEqual(evidenceTerms, o.evidenceTerms) && fieldEqual(claimTerms, o.claimTerms) &&
           fieldEqual(foundBy, o.foundBy);
}

std::size_t HedgeSignal::hash() const {
    Support::Hasher h;
    h.combine(kinds.size());
    for (Kind k : kinds) h.combine(hashValue(k));
    h.add(evidenceTerms);
    h.add(claimTerms);
    h.add(foundBy);
    return h.value();
}

Support::Json HedgeSignal::toJSON() const {
    Support::Json j = Support::Json::object();
    Support::Json list = Support::Json::array();
    for (Kind k : kinds) list.push_back(Support::rawValueJSON(k));
    j["kinds"] = std::move(list);
    j["evidence_terms"] = evidenceTerms;
    j["claim_terms"] = claimTerms;
    Support::putOptional(j, "found_by", foundBy);
    return j;
}

// Reading is lenient: a missing or mistyped member reads as empty (absent
// for "found_by") and unknown kinds are skipped, so a signal written by a
// newer version still reads. Only a value that is not an object fails.
HedgeSignal HedgeSignal::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "HedgeSignal");
    HedgeSignal s;
    if (const Support::Json* kinds = r.find("kinds"); kinds && kinds->is_array()) {
        for (const auto& e : *kinds)
            if (e.is_string())
                if (auto kind = Support::fromRawValue<Kind>(e.get_ref<const std::string&>())) s.kinds.push_back(*kind);
    }
    s.evidenceTerms = stringsOrEmpty(r.find("evidence_terms"));
    s.claimTerms = stringsOrEmpty(r.find("claim_terms"));
    if (const Support::Json* foundBy = r.find("found_by"); foundBy && foundBy->is_string())
        s.foundBy = foundBy->get<std::string>();
    return s;
}

}  // namespace CheckCore
