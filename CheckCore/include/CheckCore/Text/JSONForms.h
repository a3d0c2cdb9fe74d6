#pragma once
// The JSON forms of the Text area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/Text/Numbers.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

// {"value", "percent", "decimals", "raw", "yearLike"}; all required when
// reading.
QuorlatSupport::Json toJSON(const NumberMention& record);
NumberMention fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<NumberMention>);

}  // namespace CheckCore
