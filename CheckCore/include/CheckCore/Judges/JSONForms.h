#pragma once
// The JSON forms of the Judges area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/Judges/OwnKeyEstimate.h"
#include "CheckCore/Judges/OwnKeyLedger.h"
#include "CheckCore/Judges/OwnKeyPricing.h"
#include "CheckCore/Judges/OwnKeyQuote.h"
#include "CheckCore/Judges/OwnKeyRecords.h"
#include "CheckCore/Judges/OwnKeyRunGate.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

// All four keys are written and all four are required when reading.
QuorlatSupport::Json toJSON(const OwnKeyUsage& record);
OwnKeyUsage fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyUsage>);

// Optional members that are none are left out; "fromCache" never
// appears. Reading requires "stop", "served_by_fallback" and "usage".
QuorlatSupport::Json toJSON(const OwnKeyReply& record);
OwnKeyReply fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyReply>);

// Keys are the field names; all required when reading.
QuorlatSupport::Json toJSON(const OwnKeyLedger::Totals& record);
OwnKeyLedger::Totals fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyLedger::Totals>);

// Keys are the field names; all are required when reading (throws
// QuorlatSupport::JsonError otherwise).
QuorlatSupport::Json toJSON(const OwnKeyPricing& record);
OwnKeyPricing fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyPricing>);

QuorlatSupport::Json toJSON(const OwnKeyEstimate::Paper& record);
OwnKeyEstimate::Paper fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyEstimate::Paper>);

// Keys are the field names, in field order; all required when reading.
QuorlatSupport::Json toJSON(const OwnKeyEstimate& record);
OwnKeyEstimate fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyEstimate>);

// Keys are the field names; written only.
QuorlatSupport::Json toJSON(const OwnKeyQuote& record);

// Keys are the field names; "failures" by raw value; absent optionals are
// left out. Written only.
QuorlatSupport::Json toJSON(const OwnKeyRunGate::Report& record);

}  // namespace CheckCore
