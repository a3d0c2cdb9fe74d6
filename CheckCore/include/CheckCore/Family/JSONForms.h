#pragma once
// The JSON forms of the Family area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/Family/FamilyPaperText.h"
#include "CheckCore/Family/FamilyTextAnswer.h"
#include "CheckCore/Family/FamilyTextRequest.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

QuorlatSupport::Json toJSON(const FamilyPaperText::Block& record);
FamilyPaperText::Block fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyPaperText::Block>);

QuorlatSupport::Json toJSON(const FamilyPaperText& record);
// Throws FamilyFormatError for another version and QuorlatSupport::JsonError for
// anything else that breaks the format.
FamilyPaperText fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyPaperText>);

QuorlatSupport::Json toJSON(const FamilyTextAnswer::Item& record);
FamilyTextAnswer::Item fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyTextAnswer::Item>);

QuorlatSupport::Json toJSON(const FamilyTextAnswer& record);
// Throws FamilyFormatError for another version and QuorlatSupport::JsonError for
// anything else that breaks the format.
FamilyTextAnswer fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyTextAnswer>);

QuorlatSupport::Json toJSON(const FamilyTextRequest::Item& record);
FamilyTextRequest::Item fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyTextRequest::Item>);

QuorlatSupport::Json toJSON(const FamilyTextRequest& record);
// Throws FamilyFormatError for another version and QuorlatSupport::JsonError for
// anything else that breaks the format.
FamilyTextRequest fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyTextRequest>);

}  // namespace CheckCore
