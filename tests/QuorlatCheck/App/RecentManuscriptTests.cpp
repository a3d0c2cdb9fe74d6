// Reading one recent entry: what a damaged entry fails with, named by its
// key, and the bookmarks that read without their Base64 padding.

#include "QuorlatCheck/App/RecentManuscript.h"
#include "QuorlatSupport/Json.h"

#include <gtest/gtest.h>

#include <string>

using namespace QuorlatCheck;
using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;

namespace {

Json goodEntry() {
    return QuorlatSupport::parseJson(
        R"({"bookmarks":["L2EvYi56aXA="],"id":"00000000-0000-4000-8000-000000000001","kind":"word",)"
        R"("name":"paper","openedAs":"zip","openedAt":"2025-03-01T10:20:30Z","paperFolders":[],)"
        R"("paths":["/a/b.zip"],"trailFolder":"L3RyYWlscw==","trailInApp":false})");
}

}  // namespace

TEST(RecentManuscript, ADamagedEntryFailsNamingItsKey) {
    struct Case {
        const char* key;
        Json value;  // null: the key removed
        JsonFailure failure;
        const char* message;
    };
    const Case cases[] = {
        {"id", "not-an-id", JsonFailure::dataCorrupted, R"(recent manuscript."id": not a UUID)"},
        {"kind", "poster", JsonFailure::dataCorrupted, R"(recent manuscript."kind": unknown kind)"},
        {"openedAs", "disk", JsonFailure::dataCorrupted, R"(recent manuscript."openedAs": unknown value)"},
        {"bookmarks", Json::array({"L2E=", "@@@@"}), JsonFailure::dataCorrupted,
         R"(recent manuscript."bookmarks": not Base64)"},
        {"paperFolders", Json::array({"L2E==="}), JsonFailure::dataCorrupted,
         R"(recent manuscript."paperFolders": not Base64)"},
        {"trailFolder", "L2E=L2E=", JsonFailure::dataCorrupted, R"(recent manuscript."trailFolder": not Base64)"},
        {"openedAt", "2025-03-01", JsonFailure::dataCorrupted, R"(recent manuscript."openedAt": not an ISO-8601 date)"},
        {"name", nullptr, JsonFailure::keyNotFound, R"(recent manuscript."name": required key is missing)"},
    };
    for (const Case& c : cases) {
        Json json = goodEntry();
        if (c.value.is_null())
            json.erase(c.key);
        else
            json[c.key] = c.value;
        try {
            QuorlatSupport::fromJSON<RecentManuscript>(json);
            ADD_FAILURE() << c.key << " read";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.failure(), c.failure) << c.key;
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(RecentManuscript, BookmarksReadWithOrWithoutTheirPadding) {
    Json json = goodEntry();
    json["bookmarks"] = Json::array({"L2E", "L2E=", "AP8"});
    json["trailFolder"] = "L3RyYWlscw";
    const RecentManuscript entry = QuorlatSupport::fromJSON<RecentManuscript>(json);
    EXPECT_EQ(entry.bookmarks, (std::vector<std::string>{"/a", "/a", std::string("\0\xff", 2)}));
    EXPECT_EQ(entry.trailFolder, "/trails");
    EXPECT_EQ(entry.openedAs, RecentManuscript::OpenedAs::zip);
    // Written back, every block carries its padding.
    EXPECT_EQ(toJSON(entry)["bookmarks"], Json::array({"L2E=", "L2E=", "AP8="}));
}

TEST(RecentManuscript, OpenedAsRawValuesComeBack) {
    using O = RecentManuscript::OpenedAs;
    const std::pair<O, const char*> cases[] = {
        {O::sample, "sample"}, {O::folder, "folder"}, {O::zip, "zip"}, {O::files, "files"}};
    for (const auto& [openedAs, raw] : cases) {
        EXPECT_EQ(rawValue(openedAs), raw);
        EXPECT_EQ(openedAsFromRawValue(raw), openedAs);
    }
    EXPECT_EQ(openedAsFromRawValue("Files"), std::nullopt);
}
