#include "ReferenceHealth/Matching/MatchThresholds.h"

#include "ReferenceHealth/Support/Hash.h"

namespace ReferenceHealth {

Support::Json MatchThresholds::toJSON() const {
    Support::Json j = Support::Json::object();
    j["confidentTitle"] = Support::finiteNumber(confidentTitle, "confidentTitle");
    j["uncertainTitle"] = Support::finiteNumber(uncertainTitle, "uncertainTitle");
    j["confidentCoverage"] = Support::finiteNumber(confidentCoverage, "confidentCoverage");
    j["uncertainCoverage"] = Support::finiteNumber(uncertainCoverage, "uncertainCoverage");
    j["titleDiffers"] = Support::finiteNumber(titleDiffers, "titleDiffers");
    j["pointsElsewhere"] = Support::finiteNumber(pointsElsewhere, "pointsElsewhere");
    j["yearTolerance"] = yearTolerance;
    return j;
}

MatchThresholds MatchThresholds::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "MatchThresholds");
    MatchThresholds t;
    t.confidentTitle = r.number("confidentTitle");
    t.uncertainTitle = r.number("uncertainTitle");
    t.confidentCoverage = r.number("confidentCoverage");
    t.uncertainCoverage = r.number("uncertainCoverage");
    t.titleDiffers = r.number("titleDiffers");
    t.pointsElsewhere = r.number("pointsElsewhere");
    t.yearTolerance = r.integer("yearTolerance");
    return t;
}

bool MatchThresholds::operator==(const MatchThresholds& o) const {
    return confidentTitle == o.confidentTitle && uncertainTitle == o.uncertainTitle &&
           confidentCoverage == o.confidentCoverage && uncertainCoverage == o.uncertainCoverage &&
           titleDiffers == o.titleDiffers && pointsElsewhere == o.pointsElsewhere &&
           yearTolerance == o.yearTolerance;
}

std::size_t MatchThresholds::hash() const {
    Support::Hasher h;
    h.add(confidentTitle);
    h.add(uncertainTitle);
    h.add(confidentCoverage);
    h.add(uncertainCoverage);
    h.add(titleDiffers);
    h.add(pointsElsewhere);
    h.add(yearTolerance);
    return h.value();
}

}  // namespace ReferenceHealth
