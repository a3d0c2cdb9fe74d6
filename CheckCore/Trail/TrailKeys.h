#pragma once
// The keys each record of the trail file reads and writes, sorted as they
// appear in the file. A member under any other key of the trail, a check or
// a decision is kept as read and written back; inside any other record it
// cannot be kept. Shared by the reader and the writer of the file.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace CheckCore::TrailKeys {

using Keys = std::span<const std::string_view>;

inline constexpr std::array<std::string_view, 7> trail{"checks",         "health", "library",       "manuscript",
                                                       "retired_checks", "run",    "schema_version"};
inline constexpr std::array<std::string_view, 4> manuscript{"file", "files", "format", "id"};
inline constexpr std::array<std::string_view, 1> library{"type"};
inline constexpr std::array<std::string_view, 6> run{"complete", "engine", "id", "judged_by", "mode", "tool_version"};
inline constexpr std::array<std::string_view, 4> location{"file", "line", "page", "paragraph"};
inline constexpr std::array<std::string_view, 3> paper{"doi", "library_key", "ref"};
inline constexpr std::array<std::string_view, 4> evidence{"page", "paragraph", "quote", "text_hash"};
inline constexpr std::array<std::string_view, 3> carriedOver{"from_claim_hash", "from_text", "similarity"};
inline constexpr std::array<std::string_view, 5> decision{"carried_over", "date", "evidence", "note", "status"};
inline constexpr std::array<std::string_view, 18> check{
    "candidates_hash", "cite_key", "cite_keys",     "claim_hash", "claim_text", "evidence",     "id",
    "input_hash",      "issues",   "judged_by",     "judged_in",  "location",   "model_answer", "paper",
    "signals",         "stage",    "user_decision", "verdict"};

inline bool isKnown(Keys known, std::string_view key) {
    return std::find(known.begin(), known.end(), key) != known.end();
}

}  // namespace CheckCore::TrailKeys
