#pragma once
// The JSON forms of the Trail area's records (see QuorlatSupport/JsonForm.h).

#include "CheckCore/Trail/Trail.h"
#include "CheckCore/Trail/TrailHealth.h"
#include "CheckCore/Trail/TrailSummary.h"
#include "QuorlatSupport/JsonForm.h"

namespace CheckCore {

QuorlatSupport::Json toJSON(const Trail::ManuscriptInfo& record);
Trail::ManuscriptInfo fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::ManuscriptInfo>);

QuorlatSupport::Json toJSON(const Trail::LibraryInfo& record);
Trail::LibraryInfo fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::LibraryInfo>);

QuorlatSupport::Json toJSON(const Trail::Run& record);
// Lenient member by member; only a value that is not an object fails.
Trail::Run fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::Run>);

QuorlatSupport::Json toJSON(const Trail::Location& record);
Trail::Location fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::Location>);

QuorlatSupport::Json toJSON(const Trail::PaperRef& record);
Trail::PaperRef fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::PaperRef>);

QuorlatSupport::Json toJSON(const Trail::Evidence& record);
Trail::Evidence fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::Evidence>);

// Throws JsonError nonFiniteNumber for a similarity that is not finite.
QuorlatSupport::Json toJSON(const Trail::CarriedOver& record);
Trail::CarriedOver fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::CarriedOver>);

QuorlatSupport::Json toJSON(const Trail::UserDecision& record);
Trail::UserDecision fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::UserDecision>);

// Throws JsonError nonFiniteNumber only for a non-finite number.
QuorlatSupport::Json toJSON(const Trail::Check& record);
// Strict on "id", "location", "claim_hash"; lenient elsewhere.
Trail::Check fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::Check>);

QuorlatSupport::Json toJSON(const Trail& record);
Trail::Version fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Trail::Version>);

QuorlatSupport::Json toJSON(const TrailHealth::Record& record);
TrailHealth::Record fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailHealth::Record>);

QuorlatSupport::Json toJSON(const TrailHealth::NoticeInfo& record);
TrailHealth::NoticeInfo fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailHealth::NoticeInfo>);

QuorlatSupport::Json toJSON(const TrailHealth::Difference& record);
TrailHealth::Difference fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailHealth::Difference>);

QuorlatSupport::Json toJSON(const TrailHealth::Finding& record);
TrailHealth::Finding fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailHealth::Finding>);

QuorlatSupport::Json toJSON(const TrailHealth::Item& record);
TrailHealth::Item fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailHealth::Item>);

QuorlatSupport::Json toJSON(const TrailHealth& record);
// Strict: a missing required member or a wrong type fails the section.
TrailHealth fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailHealth>);

// "supported", "needs_review", "not_found", "unverifiable".
QuorlatSupport::Json toJSON(const TrailSummary::Counts& record);
// All four keys required, integers only.
TrailSummary::Counts fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailSummary::Counts>);

// "accepted", "rejected", "pending", "carried".
QuorlatSupport::Json toJSON(const TrailSummary::Decisions& record);
TrailSummary::Decisions fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailSummary::Decisions>);

QuorlatSupport::Json toJSON(const TrailSummary::ManuscriptRef& record);
TrailSummary::ManuscriptRef fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailSummary::ManuscriptRef>);

QuorlatSupport::Json toJSON(const TrailSummary::RunRef& record);
TrailSummary::RunRef fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailSummary::RunRef>);

QuorlatSupport::Json toJSON(const TrailSummary::Paper& record);
TrailSummary::Paper fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailSummary::Paper>);

QuorlatSupport::Json toJSON(const TrailSummary& record);
// Requires "schema_version", "manuscript", "run", "verdicts",
// "decisions" and "papers"; any schema version is accepted.
TrailSummary fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TrailSummary>);

}  // namespace CheckCore
