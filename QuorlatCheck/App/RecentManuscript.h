#pragma once
// One manuscript the user opened, as the recent-manuscripts list keeps it:
// what reopening needs (bookmarks and paths of what was opened) and the
// state that belongs to the manuscript across sessions (papers folders,
// where its audit trail lives, the trail-folder offer, its trail summary).

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatCheck/Manuscripts/ManuscriptSource.h"
#include "QuorlatCheck/Support/UUID.h"
#include "QuorlatSupport/JsonForm.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

struct RecentManuscript {
    enum class OpenedAs { sample, folder, zip, files };

    UUID id;
    std::string name;
    ManuscriptSource::Kind kind = ManuscriptSource::Kind::latex;
    OpenedAs openedAs = OpenedAs::files;
    std::vector<std::string> bookmarks;  // byte blocks, Base64 in the file
    std::vector<std::string> paths;
    std::vector<std::string> paperFolders;  // bookmarks of the papers folders
    std::chrono::system_clock::time_point openedAt;
    bool trailInApp = false;
    std::optional<std::string> trailFolder;  // a bookmark
    std::optional<bool> trailFolderOffered;
    std::optional<std::string> trailManuscriptID;

    friend bool operator==(const RecentManuscript&, const RecentManuscript&) = default;
};

std::string rawValue(RecentManuscript::OpenedAs openedAs);
std::optional<RecentManuscript::OpenedAs> openedAsFromRawValue(std::string_view raw);

// The entry's JSON object: every field under its own name; bookmarks as
// standard Base64; openedAt as an ISO-8601 UTC date-time in whole
// seconds; absent optionals left out.
QuorlatSupport::Json toJSON(const RecentManuscript& record);
// Throws QuorlatSupport::JsonError for a missing required key, a value of the
// wrong type, an unknown kind or openedAs, a bad id, Base64 or date.
// Unknown keys are ignored.
RecentManuscript fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<RecentManuscript>);

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::RecentManuscript::OpenedAs> {
    using O = QuorlatCheck::RecentManuscript::OpenedAs;
    static constexpr std::array<std::pair<O, std::string_view>, 4> table{{
        {O::sample, "sample"},
        {O::folder, "folder"},
        {O::zip, "zip"},
        {O::files, "files"},
    }};
};
