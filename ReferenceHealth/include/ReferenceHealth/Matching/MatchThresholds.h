#pragma once
// The seven tunable limits of record matching and record differences. The
// health run's settings hold one value that every decision of a run reads.

#include <cstddef>
#include <cstdint>

namespace ReferenceHealth {

struct MatchThresholds {
    double confidentTitle = 0.9;     // titled reference: partial or confident
    double uncertainTitle = 0.75;    // titled reference: uncertain
    double confidentCoverage = 0.9;  // untitled reference: partial or confident
    double uncertainCoverage = 0.7;  // untitled reference: uncertain
    double titleDiffers = 0.9;       // a title difference is reported below this
    double pointsElsewhere = 0.5;    // a DOI's record below this is another work
    std::int64_t yearTolerance = 1;  // largest year delta that still agrees

    bool operator==(const MatchThresholds& other) const;
    std::size_t hash() const;
};

}  // namespace ReferenceHealth
