/*
 * Maps a RecentManuscript to and from JSON through one table of named fields, so writing and
 * reading share the same keys and converters, and turns OpenedAs into its raw text and back.
 */
#include "QuorlatCheck/App/RecentManuscript.h"

#include "QuorlatSupport/RecordFields.h"

using QuorlatSupport::field;
using QuorlatSupport::Json;

namespace QuorlatCheck {

// The texts come from the RawValues table in the header (sample, folder, zip, files); any other
// text gives nothing.
std::string rawValue(RecentManuscript::OpenedAs openedAs) { return std::string(QuorlatSupport::rawValue(openedAs)); }

std::optional<RecentManuscript::OpenedAs> openedAsFromRawValue(std::string_view raw) {
    return QuorlatSupport::fromRawValue<RecentManuscript::OpenedAs>(raw);
}

namespace {

// A bookmark reads with or without its Base64 padding, as it always has.
constexpr QuorlatSupport::Base64Text bookmark{QuorlatSupport::Base64Padding::optional};

// Each entry pairs a JSON key with a member and, where the text is not plain, a converter: the id
// as UUID text, kind and openedAs by raw value, bookmark fields as Base64, openedAt as ISO-8601.
// Renaming a key changes the stored format, so entries already saved would no longer read as
// before.
constexpr auto recentManuscriptFields = QuorlatSupport::recordFields(
    "recent manuscript", QuorlatSupport::NestedErrors::atKey,
    field("id", &RecentManuscript::id, QuorlatSupport::UUIDText{}), field("name", &RecentManuscript::name),
    field("kind", &RecentManuscript::kind, QuorlatSupport::RawValueNamed{"unknown kind"}),
    field("openedAs", &RecentManuscript::openedAs, QuorlatSupport::RawValueNamed{"unknown value"}),
    field("bookmarks", &RecentManuscript::bookmarks, bookmark), field("paths", &RecentManuscript::paths),
    field("paperFolders", &RecentManuscript::paperFolders, bookmark),
    field("openedAt", &RecentManuscript::openedAt, QuorlatSupport::ISO8601Text{.quotesText = false}),
    field("trailInApp", &RecentManuscript::trailInApp), field("trailFolder", &RecentManuscript::trailFolder, bookmark),
    field("trailFolderOffered", &RecentManuscript::trailFolderOffered),
    field("trailManuscriptID", &RecentManuscript::trailManuscriptID));

}  // namespace

Json toJSON(const RecentManuscript& record) { return recentManuscriptFields.toJSON(record); }

RecentManuscript fromJSON(const Json& json, QuorlatSupport::As<RecentManuscript>) {
    return recentManuscriptFields.fromJSON(json);
}

}  // namespace QuorlatCheck
