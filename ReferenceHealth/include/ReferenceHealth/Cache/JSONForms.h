#pragma once
// The JSON forms of the Cache area's records (see QuorlatSupport/JsonForm.h).

#include "QuorlatSupport/JsonForm.h"
#include "ReferenceHealth/Cache/CacheEntry.h"

namespace ReferenceHealth {

// {"<case>": {"_0": value}}; "_0" is left out for a work lookup
// without a record.
QuorlatSupport::Json toJSON(const CacheEntry::Payload& record);
// Throws JsonError: typeMismatch "Invalid number of keys found,
// expected one." unless exactly one case member is present.
CacheEntry::Payload fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<CacheEntry::Payload>);

// "storedAt" as ISO-8601 UTC text in whole seconds; "payload" as above.
QuorlatSupport::Json toJSON(const CacheEntry& record);
CacheEntry fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<CacheEntry>);

}  // namespace ReferenceHealth
