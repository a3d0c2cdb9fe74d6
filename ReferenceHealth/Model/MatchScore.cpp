#include "ReferenceHealth/Model/MatchScore.h"

#include "ReferenceHealth/Support/Hash.h"

namespace ReferenceHealth {

Support::Json MatchScore::toJSON() const {
    Support::Json j = Support::Json::object();
    j["via"] = Support::rawValueJSON(via);
    j["title"] = Support::finiteNumber(title, "MatchScore.title");
    Support::putOptional(j, "author", author);
    Support::putOptional(j, "yearDelta", yearDelta);
    return j;
}

MatchScore MatchScore::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "MatchScore");
    MatchScore s;
    s.via = Support::rawValueFromJSON<Via>(r.require("via"), r.where("via"));
    s.title = r.number("title");
    s.author = r.optionalBoolean("author");
    s.yearDelta = r.optionalInteger("yearDelta");
    return s;
}

bool MatchScore::operator==(const MatchScore& o) const {
    return via == o.via && Support::fieldEqual(title, o.title) && author == o.author && yearDelta == o.yearDelta;
}

std::size_t MatchScore::hash() const {
    Support::Hasher h;
    h.add(static_cast<std::int64_t>(via));
    h.add(title);
    h.add(author);
    h.add(yearDelta);
    return h.value();
}

}  // namespace ReferenceHealth
