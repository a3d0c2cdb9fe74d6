#pragma once
// The DOI metadata registry's REST API: the addresses of its batch filter,
// bibliographic search and single-work requests, and the reading of its
// answers into work records with the notices (retractions, corrections,
// expressions of concern) the registry attaches to a work. Pure functions;
// answers are untrusted and never make anything here throw.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorlatSupport/Json.h"
#include "ReferenceHealth/Model/Notice.h"
#include "ReferenceHealth/Model/WorkRecord.h"
#include "ReferenceHealth/Online/HealthServices.h"

namespace ReferenceHealth::Crossref {

// The fields asked of the registry; the batch filter asks for all but the
// last ("score").
inline constexpr std::array<std::string_view, 16> selectFields{"DOI",
                                                               "title",
                                                               "subtitle",
                                                               "author",
                                                               "issued",
                                                               "published",
                                                               "published-print",
                                                               "published-online",
                                                               "container-title",
                                                               "short-container-title",
                                                               "type",
                                                               "volume",
                                                               "page",
                                                               "update-to",
                                                               "updated-by",
                                                               "score"};

// base + "/works?filter=doi:A,doi:B...&rows=R&select=..." (the filter
// encoded whole; rows twice the DOIs, at most 1000).
std::string batchURL(const std::vector<std::string>& dois, std::string_view base = ServiceEndpoints::defaultCrossref);
// base + "/works?query.bibliographic=Q&rows=R&select=..." (all 16 fields).
std::string searchURL(std::string_view query, std::int64_t rows,
                      std::string_view base = ServiceEndpoints::defaultCrossref);
// base + "/works/" + the DOI as path segments; no query.
std::string workURL(std::string_view doi, std::string_view base = ServiceEndpoints::defaultCrossref);

// One update entry of a work, before entries about one notice are merged.
struct Assertion {
    Notice::Kind kind = Notice::Kind::retraction;
    std::optional<std::string> label;
    std::optional<std::string> date;  // "YYYY-MM-DD"
    std::optional<std::string> noticeDOI;
    std::optional<std::string> source;
    std::optional<std::string> recordID;

    bool operator==(const Assertion& other) const = default;
};

// The records of a list answer (batch or search); nothing when the body is
// not an object with a "message" object holding an "items" array. Items
// without a usable DOI are skipped; when there are items and not one of
// them reads, the answer is not understood and gives nothing as well.
std::optional<std::vector<WorkRecord>> list(std::string_view body);
// The record of a single-work answer ("message"), or nothing.
std::optional<WorkRecord> work(std::string_view body);
// One message object as a record; nothing without a valid DOI.
std::optional<WorkRecord> record(const QuorlatSupport::Json& message);

// The notices of a message: "updated-by" entries, then in-place
// "update-to" entries, merged per notice.
std::vector<Notice> notices(const QuorlatSupport::Json& message, std::string_view doi);
// Appends the assertions of one "updated-by" or "update-to" value.
void assertions(const QuorlatSupport::Json& entries, bool fromUpdateTo, std::string_view doi,
                std::vector<Assertion>& into);
// One notice per notice DOI (or record identifier, or kind), in order.
std::vector<Notice> merged(const std::vector<Assertion>& assertions);

std::optional<Notice::Kind> noticeKind(std::string_view type);
// "date-time"'s first 10 characters, else "date-parts" as "YYYY-MM-DD".
std::optional<std::string> dateText(const QuorlatSupport::Json& date);
// The first number of the first "date-parts" array.
std::optional<std::int64_t> year(const QuorlatSupport::Json& date);
std::optional<std::int64_t> integer(const QuorlatSupport::Json& value) noexcept;

}  // namespace ReferenceHealth::Crossref
