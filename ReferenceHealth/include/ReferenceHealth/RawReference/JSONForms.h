#pragma once
// The JSON forms of the RawReference area's records (see QuorlatSupport/JsonForm.h).

#include "QuorlatSupport/JsonForm.h"
#include "ReferenceHealth/RawReference/RawReference.h"

namespace ReferenceHealth {

// Keys "label", "text", "dois", "years", "titleGuess",
// "firstAuthorGuess"; absent optionals are left out.
QuorlatSupport::Json toJSON(const RawReference& record);
// Throws QuorlatSupport::JsonError naming the key.
RawReference fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<RawReference>);

}  // namespace ReferenceHealth
