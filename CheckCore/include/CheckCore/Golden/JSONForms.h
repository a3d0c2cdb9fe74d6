/*
 * Declarations of the JSON reading and writing forms for every Golden record, one toJSON and
 * fromJSON pair per record. The QuorlatSupport::As tag picks the fromJSON overload by its result
 * type, since C++ overloads cannot differ by return type alone.
 */
#pragma once
// The JSON forms of the Golden area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/Golden/Golden.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

// Input records, from Case through PDFInput, use the camel-case keys of the core records, as
// Golden.h states.
QuorlatSupport::Json toJSON(const Golden::Case& record);
Golden::Case fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::Case>);

QuorlatSupport::Json toJSON(const Golden::Cases& record);
Golden::Cases fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::Cases>);

QuorlatSupport::Json toJSON(const Golden::PaperFile& record);
Golden::PaperFile fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::PaperFile>);

QuorlatSupport::Json toJSON(const Golden::ReferenceItemRecord& record);
Golden::ReferenceItemRecord fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::ReferenceItemRecord>);

QuorlatSupport::Json toJSON(const Golden::PDFInput& record);
Golden::PDFInput fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::PDFInput>);

// Expectation records, from here through Expected, use the snake-case keys of "expected.json".
QuorlatSupport::Json toJSON(const Golden::ExpectedCandidate& record);
Golden::ExpectedCandidate fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::ExpectedCandidate>);

QuorlatSupport::Json toJSON(const Golden::ExpectedHybrid& record);
Golden::ExpectedHybrid fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::ExpectedHybrid>);

QuorlatSupport::Json toJSON(const Golden::ExpectedCase& record);
Golden::ExpectedCase fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::ExpectedCase>);

QuorlatSupport::Json toJSON(const Golden::ExpectedClaim& record);
Golden::ExpectedClaim fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::ExpectedClaim>);

QuorlatSupport::Json toJSON(const Golden::ExpectedManuscript& record);
Golden::ExpectedManuscript fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::ExpectedManuscript>);

// The record's version and rulesVersion default to 1 and 3, the same values as Golden's constants
// of those names.
QuorlatSupport::Json toJSON(const Golden::Expected& record);
Golden::Expected fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Golden::Expected>);

}  // namespace CheckCore
