#pragma once
// The JSON forms of the PDFManuscript area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

QuorlatSupport::Json toJSON(const PDFManuscript::Marker& record);
PDFManuscript::Marker fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFManuscript::Marker>);

}  // namespace CheckCore
