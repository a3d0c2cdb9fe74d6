#include "CheckCore/Records/HedgeSignal.h"

#include <functional>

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
    if (foundBy) j["found_by"] = *foundBy;
    return j;
}

namespace {

// A list of strings, or an empty list when the value is missing or is not
// a list of strings.
std::vector<std::string> lenientStrings(const Support::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return {};
    std::vector<std::string> out;
    for (const auto& e : *it) {
        if (!e.is_string()) return {};
        out.push_back(e.get<std::string>());
    }
    return out;
}

}  // namespace

// Reading is lenient: a missing or mistyped member reads as empty (absent
// for "found_by") and unknown kinds are skipped, so a signal written by a
// newer version still reads. Only a value that is not an object fails.
HedgeSignal HedgeSignal::fromJSON(const Support::Json& json) {
    if (!json.is_object())
        throw Support::JsonError(Support::JsonFailure::typeMismatch, "HedgeSignal: expected an object");
    HedgeSignal s;
    auto kinds = json.find("kinds");
    if (kinds != json.end() && kinds->is_array()) {
        for (const auto& e : *kinds)
            if (e.is_string())
                if (auto kind = Support::fromRawValue<Kind>(e.get_ref<const std::string&>())) s.kinds.push_back(*kind);
    }
    s.evidenceTerms = lenientStrings(json, "evidence_terms");
    s.claimTerms = lenientStrings(json, "claim_terms");
    auto foundBy = json.find("found_by");
    if (foundBy != json.end() && foundBy->is_string()) s.foundBy = foundBy->get<std::string>();
    return s;
}

}  // namespace CheckCore
