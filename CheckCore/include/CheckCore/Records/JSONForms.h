#pragma once
// The JSON forms of the Records area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/FamilyRef.h"
#include "CheckCore/Records/HedgeSignal.h"
#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Records/ModelAnswer.h"
#include "CheckCore/Records/PaperText.h"
#include "CheckCore/Records/Reference.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

// Throws JsonError nonFiniteNumber when a number is NaN or infinite.
QuorlatSupport::Json toJSON(const Candidate& record);
Candidate fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Candidate>);

QuorlatSupport::Json toJSON(const JudgeMethod& record);
JudgeMethod fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<JudgeMethod>);

// Keys "missing_numbers", "stronger_wording" and, when present, "hedge".
QuorlatSupport::Json toJSON(const JudgmentSignals& record);
// Tolerant: a list that is missing, null or not a list of strings reads
// as empty, a hedge that is missing or does not decode as absent; only a
// value that is not an object fails.
JudgmentSignals fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<JudgmentSignals>);

// Throws JsonError nonFiniteNumber when a number is NaN or infinite.
QuorlatSupport::Json toJSON(const Judgment& record);
Judgment fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Judgment>);

// Keys are the field names; absent optionals are left out.
QuorlatSupport::Json toJSON(const Reference& record);
// Requires "key", "authors" and "notices"; the DOI is kept exactly as
// written. Throws QuorlatSupport::JsonError naming the offending key.
Reference fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Reference>);

QuorlatSupport::Json toJSON(const Paragraph& record);
Paragraph fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Paragraph>);

QuorlatSupport::Json toJSON(const PaperText& record);
PaperText fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PaperText>);

// A single JSON string holding the text form.
QuorlatSupport::Json toJSON(const FamilyRef& record);
// Throws JsonError typeMismatch for a non-string and dataCorrupted
// "Not a paper ref: <text>" for a text that does not parse.
FamilyRef fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<FamilyRef>);

QuorlatSupport::Json toJSON(const SourceLocation& record);
SourceLocation fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<SourceLocation>);

QuorlatSupport::Json toJSON(const CitedWork& record);
CitedWork fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<CitedWork>);

QuorlatSupport::Json toJSON(const Claim& record);
Claim fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Claim>);

// Keys "kinds", "evidence_terms", "claim_terms" and, when present,
// "found_by".
QuorlatSupport::Json toJSON(const HedgeSignal& record);
// Lenient: missing or mistyped members read as empty (absent for
// "found_by"), unknown kinds are skipped; only a non-object fails.
HedgeSignal fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<HedgeSignal>);

// Keys "paper_hedge", "sentence_hedged", "paper_tentative".
QuorlatSupport::Json toJSON(const HedgeAnswer& record);
HedgeAnswer fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<HedgeAnswer>);

QuorlatSupport::Json toJSON(const ModelAnswer::Source& record);
ModelAnswer::Source fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<ModelAnswer::Source>);

QuorlatSupport::Json toJSON(const ModelAnswer& record);
ModelAnswer fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<ModelAnswer>);

}  // namespace CheckCore
