#pragma once
// The JSON forms of the Family area's records (see QuorlatSupport/JsonForm.h).

#include <string>
#include <string_view>

#include "CheckCore/Family/FamilyDate.h"
#include "CheckCore/Family/FamilyPaperText.h"
#include "CheckCore/Family/FamilyTextAnswer.h"
#include "CheckCore/Family/FamilyTextRequest.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

// A family date as one JSON string, the written form.
QuorlatSupport::Json familyDateJSON(FamilyDate::Date date);
// Reads one JSON string; throws JsonError typeMismatch for a non-string and
// dataCorrupted "Not a family date: <text>" for a text that does not read.
FamilyDate::Date familyDateFromJSON(const QuorlatSupport::Json& json, std::string_view what = "date");

// A record's field holding a family date, for its field table
// (QuorlatSupport/RecordFields.h).
struct FamilyDateText {
    void write(QuorlatSupport::Json& object, const char* key, FamilyDate::Date date) const {
        object[key] = familyDateJSON(date);
    }
    void read(const QuorlatSupport::JsonReader& reader, const char* key, FamilyDate::Date& out) const {
        out = familyDateFromJSON(reader.require(key), reader.where(key));
    }
};

// One exchange record as the bytes of its file: sorted keys, one line.
std::string familyExchangeBytes(const QuorlatSupport::Json& json);

QuorlatSupport::Json toJSON(const FamilyPaperText::Block::Quad& record);
FamilyPaperText::Block::Quad fromJSON(const QuorlatSupport::Json& json,
                                      QuorlatSupport::As<FamilyPaperText::Block::Quad>);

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
