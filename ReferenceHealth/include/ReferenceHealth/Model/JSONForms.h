#pragma once
// The JSON forms of the Model area's records (see QuorlatSupport/JsonForm.h).

#include "QuorlatSupport/JsonForm.h"
#include "ReferenceHealth/Model/Finding.h"
#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Model/MatchScore.h"
#include "ReferenceHealth/Model/Notice.h"
#include "ReferenceHealth/Model/ReferenceItem.h"
#include "ReferenceHealth/Model/WorkRecord.h"

namespace ReferenceHealth {

// Throws JsonError(nonFiniteNumber) when `title` is not finite.
QuorlatSupport::Json toJSON(const MatchScore& record);
MatchScore fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<MatchScore>);

QuorlatSupport::Json toJSON(const ItemHealth& record);
ItemHealth fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<ItemHealth>);

QuorlatSupport::Json toJSON(const RequestCounts& record);
RequestCounts fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<RequestCounts>);

// "retryAfter" is written as ISO-8601 UTC text in whole seconds.
QuorlatSupport::Json toJSON(const HealthReport& record);
HealthReport fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<HealthReport>);

QuorlatSupport::Json toJSON(const WorkRecord& record);
WorkRecord fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<WorkRecord>);

QuorlatSupport::Json toJSON(const Notice& record);
Notice fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Notice>);

QuorlatSupport::Json toJSON(const ReferenceItem& record);
ReferenceItem fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<ReferenceItem>);

QuorlatSupport::Json toJSON(const FieldDifference& record);
FieldDifference fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FieldDifference>);

QuorlatSupport::Json toJSON(const Finding& record);
Finding fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Finding>);

}  // namespace ReferenceHealth
