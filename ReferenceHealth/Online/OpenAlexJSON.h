#pragma once
// The index's answers read one JSON object at a time: a work object as a
// work record, an autocomplete result as a suggestion.

#include <optional>

#include "QuorlatSupport/Json.h"
#include "ReferenceHealth/Model/WorkRecord.h"
#include "ReferenceHealth/Online/OpenAlex.h"

namespace ReferenceHealth::OpenAlex {

// One work object as a record; nothing without a usable "id".
std::optional<WorkRecord> record(const QuorlatSupport::Json& work);
// One result of an autocomplete answer; nothing without a usable "id".
std::optional<Suggestion> suggestion(const QuorlatSupport::Json& result);

}  // namespace ReferenceHealth::OpenAlex
