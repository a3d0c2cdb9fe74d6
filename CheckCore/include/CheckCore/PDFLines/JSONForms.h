#pragma once
// The JSON forms of the PDFLines area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/PDFLines/PDFLines.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

QuorlatSupport::Json toJSON(const PDFLines::Run& record);
PDFLines::Run fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFLines::Run>);

QuorlatSupport::Json toJSON(const PDFLines::Line& record);
PDFLines::Line fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFLines::Line>);

QuorlatSupport::Json toJSON(const PDFLines::Page& record);
PDFLines::Page fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFLines::Page>);

QuorlatSupport::Json toJSON(const PDFLines& record);
// Throws QuorlatSupport::JsonError naming the key.
PDFLines fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFLines>);

}  // namespace CheckCore
