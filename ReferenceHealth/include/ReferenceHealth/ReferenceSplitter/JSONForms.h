#pragma once
// The JSON forms of the ReferenceSplitter area's records (see QuorlatSupport/JsonForm.h).

#include "QuorlatSupport/JsonForm.h"
#include "ReferenceHealth/ReferenceSplitter/ReferenceSplitter.h"
#include "ReferenceHealth/ReferenceSplitter/SectionLine.h"
#include "ReferenceHealth/ReferenceSplitter/TextFragment.h"

namespace ReferenceHealth {

QuorlatSupport::Json toJSON(const TextFragment& record);
TextFragment fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TextFragment>);

QuorlatSupport::Json toJSON(const PageSize& record);
PageSize fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PageSize>);

QuorlatSupport::Json toJSON(const ReferenceSplitter::Result& record);
ReferenceSplitter::Result fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<ReferenceSplitter::Result>);

// "text" always; the other keys only when present. Non-finite numbers
// are never written (JsonError nonFiniteNumber).
QuorlatSupport::Json toJSON(const SectionLine& record);
SectionLine fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<SectionLine>);

}  // namespace ReferenceHealth
