#pragma once
// The JSON forms of the Model area's records (see QuorlatSupport/JsonForm.h).

#include <string_view>

#include "QuorlatSupport/JsonForm.h"
#include "ReferenceHealth/Model/Finding.h"
#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Model/MatchScore.h"
#include "ReferenceHealth/Model/Notice.h"
#include "ReferenceHealth/Model/ReferenceItem.h"
#include "ReferenceHealth/Model/WorkRecord.h"

namespace ReferenceHealth {

// A severity as its integer raw value; reading fails with dataCorrupted
// ("<what>: no severity 7") for a number outside them.
QuorlatSupport::Json severityJSON(Severity severity);
Severity severityFromJSON(const QuorlatSupport::Json& json, std::string_view what);

// A notice level as its integer raw value; reading fails with
// dataCorrupted ("<what>: no notice level 7") for a number outside them.
QuorlatSupport::Json levelJSON(Notice::Level level);
Notice::Level levelFromJSON(const QuorlatSupport::Json& json, std::string_view what);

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
