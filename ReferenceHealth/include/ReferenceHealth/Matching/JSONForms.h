#pragma once
// The JSON forms of the Matching area's records (see QuorlatSupport/JsonForm.h).

#include "QuorlatSupport/JsonForm.h"
#include "ReferenceHealth/Matching/MatchThresholds.h"

namespace ReferenceHealth {

// All seven keys are written and all are required when reading.
QuorlatSupport::Json toJSON(const MatchThresholds& record);
MatchThresholds fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<MatchThresholds>);

}  // namespace ReferenceHealth
