#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "CheckCore/Family/FamilyExchange.h"
#include "CheckCore/Trail/FamilySubfolder.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextFolder.h"
#include "tests/QuorlatCheck/FamilyTexts/FakeSibling.h"
#include "tests/Support/TempFolder.h"

using namespace CheckCore;
using namespace QuorlatCheck;
using namespace FamilyTesting;
using Failure = FamilyTextFolder::TextFailure;
namespace fs = std::filesystem;

namespace {

std::vector<FamilyTextRequest::Item> items(int n) {
    std::vector<FamilyTextRequest::Item> out;
    for (int i = 0; i < n; ++i)
        out.push_back(*FamilyTextRequest::Item::make(std::nullopt, "10.1/" + std::to_string(i)));
    return out;
}

TEST(FamilyTextFolder, WritesOnlyValidRequests) {
    TestSupport::TempFolder temp;
    const auto folder = FamilyTextFolder::inFamilyFolder(temp.path());
    folder.write(FamilyTextRequest("full", onDay(0), items(500)));
    folder.write(FamilyTextRequest("empty", onDay(0), {}));
    EXPECT_TRUE(fs::exists(temp / "check/text/requests/full.json"));
    EXPECT_EQ(FamilyTextRequest::decoded(FamilyExchange::readInside(folder.requestsFolder(), "empty.json", 1000).bytes),
              FamilyTextRequest("empty", onDay(0), {}));

    const std::pair<std::string, int> refused[] = {
        {"over", 501}, {"", 1}, {std::string(65, 'a'), 1}, {"a_b", 1}, {"../x", 1}};
    for (const auto& [id, count] : refused) {
        try {
            folder.write(FamilyTextRequest(id, onDay(0), items(count)));
            ADD_FAILURE() << id;
        } catch (const FamilyTextFolder::WriteError& e) {
            EXPECT_EQ(e.failure(), FamilyTextFolder::WriteFailure::invalidRequest);
        }
    }
    EXPECT_EQ(folder.requestFiles(), (std::vector<fs::path>{folder.requestFile("empty"), folder.requestFile("full")}));
}

TEST(FamilyTextFolder, ListsRequestFilesAndRemovesStaleOnesAtTheBoundary) {
    TestSupport::TempFolder temp;
    const FamilyTextFolder folder(temp / "check");
    const auto now = onDay(10);
    folder.write(FamilyTextRequest("b", now - seconds(604800), items(1)));
    folder.write(FamilyTextRequest("a", now - seconds(604801), items(1)));
    writeFile(folder.requestsFolder() / ".hidden.json", "{}");
    writeFile(folder.requestsFolder() / "notes.txt", "x");
    writeFile(folder.requestsFolder() / "broken-new.json", "{");
    writeFile(folder.requestsFolder() / "broken-old.json", "{");
    // An undecodable file is judged by its modification time.
    const auto old = std::chrono::duration_cast<seconds>((now - seconds(604801)).time_since_epoch()).count();
    struct utimbuf times {
        old, old
    };
    ASSERT_EQ(::utime((folder.requestsFolder() / "broken-old.json").c_str(), &times), 0);
    const auto recent = std::chrono::duration_cast<seconds>(now.time_since_epoch()).count();
    struct utimbuf recentTimes {
        recent, recent
    };
    ASSERT_EQ(::utime((folder.requestsFolder() / "broken-new.json").c_str(), &recentTimes), 0);

    EXPECT_EQ(folder.requestFiles().size(), 4u);
    EXPECT_EQ(folder.requestFiles().front().filename(), "a.json");
    EXPECT_EQ(folder.removeStaleRequests(now), (std::vector<std::string>{"a", "broken-old"}));
    const auto left = folder.requests();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, "b");
}

TEST(FamilyTextFolder, AnswersMustNameTheirRequestAndEdition) {
    TestSupport::TempFolder temp;
    const FamilyTextFolder folder(temp / "check");
    FakeSibling(folder, "lumsey").answer("r1", true, {}, onDay(0));
    writeFile(folder.answerFile("halvick", "r1"), FamilyTextAnswer("r1", "lumsey", onDay(0), true, {}).encoded());
    writeFile(folder.answerFile("ferrowin", "r1"), FamilyTextAnswer("r2", "ferrowin", onDay(0), true, {}).encoded());
    EXPECT_TRUE(folder.answer("lumsey", "r1"));
    EXPECT_FALSE(folder.answer("halvick", "r1"));
    EXPECT_FALSE(folder.answer("ferrowin", "r1"));
    EXPECT_FALSE(folder.answer("ABC", "r1"));
    EXPECT_FALSE(folder.answer("a-b", "r1"));
    EXPECT_FALSE(folder.answer("lumsey", "../r1"));
}

TEST(FamilyTextFolder, RefusesPathsThatLeaveTheEditionFolder) {
    TestSupport::TempFolder temp;
    const FamilyTextFolder folder(temp / "check");
    const FamilyRef ref{"lumsey", "personal", "1"};
    const FakeSibling sibling(folder, "lumsey");
    auto item = sibling.ready(0, ref, sha('a'), "texts/1.json");
    writeFile(temp / "check/text/outside.json", paperText(ref, sha('a')).encoded());
    fs::create_symlink(temp / "check/text/outside.json", folder.editionFolder("lumsey") / "link.json");
    ASSERT_EQ(::mkfifo((folder.editionFolder("lumsey") / "fifo.json").c_str(), 0600), 0);

    const std::pair<std::string, std::optional<Failure>> cases[] = {
        {"texts/1.json", std::nullopt},
        {"../outside.json", Failure::badPath},
        {"texts/../texts/1.json", Failure::badPath},
        {"/etc/passwd", Failure::badPath},
        {"texts//1.json", Failure::badPath},
        {"texts/1.json/", Failure::badPath},
        {"texts/.1.json", Failure::badPath},
        {"./texts/1.json", Failure::badPath},
        {"texts\\1.json", Failure::badPath},
        {"", Failure::badPath},
        {"link.json", Failure::badPath},
        {"fifo.json", Failure::badPath},
        {"texts/none.json", Failure::missing},
    };
    for (const auto& [file, expected] : cases) {
        item.file = file;
        const auto result = folder.readText("lumsey", item);
        if (expected)
            EXPECT_EQ(std::get_if<Failure>(&result) ? std::optional(std::get<Failure>(result)) : std::nullopt, expected)
                << file;
        else
            EXPECT_TRUE(std::holds_alternative<FamilyReceivedText>(result)) << file;
    }
    item.file = "texts/1.json";
    EXPECT_EQ(std::get<Failure>(folder.readText("Lumsey", item)), Failure::badPath);
}

// A folder of the user's elsewhere, reached through a symbolic link below
// the family folder (the requests folder itself, or a folder on the way):
// nothing there is cleaned up, written, listed or read, and the request is
// refused with a failure that says why. A link that stays inside the family
// folder is followed.
TEST(FamilyTextFolder, FoldersThatLeadOutOfTheFamilyFolderAreNeverTouched) {
    struct Case {
        const char* link;   // below the family folder
        const char* below;  // the requests folder below the link's target
    };
    const Case cases[] = {
        {"check/text/requests", ""},
        {"check/text", "requests"},
        {"check", "text/requests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        TestSupport::TempFolder family;
        TestSupport::TempFolder elsewhere;
        const fs::path target = elsewhere / "documents";
        const fs::path theirRequests = target / c.below;
        // The user's own files, old enough to look stale, one of them a request.
        writeFile(theirRequests / "settings.json", "{\"theme\": \"dark\"}");
        writeFile(theirRequests / "old.json", FamilyTextRequest("old", onDay(0), items(1)).encoded());
        const auto longAgo = std::chrono::duration_cast<seconds>(onDay(0).time_since_epoch()).count();
        struct utimbuf times {
            longAgo, longAgo
        };
        ASSERT_EQ(::utime((theirRequests / "settings.json").c_str(), &times), 0);
        fs::create_directories((family / c.link).parent_path());
        fs::create_directory_symlink(target, family / c.link);

        const auto folder = FamilyTextFolder::inFamilyFolder(family.path());
        EXPECT_TRUE(folder.removeStaleRequests(onDay(30)).empty());
        EXPECT_TRUE(folder.requestFiles().empty());
        EXPECT_TRUE(folder.requests().empty());
        folder.removeRequest("old");
        EXPECT_THROW(folder.write(FamilyTextRequest("new", onDay(30), items(1))), CheckCore::FamilySubfolder::Error);
        EXPECT_TRUE(fs::exists(theirRequests / "settings.json"));
        EXPECT_TRUE(fs::exists(theirRequests / "old.json"));
        EXPECT_FALSE(fs::exists(theirRequests / "new.json"));
    }

    // Inside the family folder a link is followed like a folder.
    TestSupport::TempFolder family;
    fs::create_directories(family / "check/text");
    fs::create_directories(family / "kept/requests");
    fs::create_directory_symlink(family / "kept/requests", family / "check/text/requests");
    const auto folder = FamilyTextFolder::inFamilyFolder(family.path());
    folder.write(FamilyTextRequest("new", onDay(0), items(1)));
    EXPECT_TRUE(fs::exists(family / "kept/requests/new.json"));
    EXPECT_EQ(folder.requests().size(), 1u);
    EXPECT_EQ(folder.removeStaleRequests(onDay(30)), std::vector<std::string>{"new"});
    EXPECT_FALSE(fs::exists(family / "kept/requests/new.json"));
}

// A stale request file that is a link is removed as the link: the file it
// points to stays.
TEST(FamilyTextFolder, StaleLinkedRequestsLoseTheLinkNotItsTarget) {
    TestSupport::TempFolder family;
    TestSupport::TempFolder elsewhere;
    writeFile(elsewhere / "mine.json", FamilyTextRequest("mine", onDay(0), items(1)).encoded());
    const auto folder = FamilyTextFolder::inFamilyFolder(family.path());
    folder.write(FamilyTextRequest("fresh", onDay(29), items(1)));
    fs::create_symlink(elsewhere / "mine.json", folder.requestsFolder() / "mine.json");
    // The link reads as nothing (it leads out); its own date makes it stale.
    const timespec longAgo{std::chrono::duration_cast<seconds>(onDay(0).time_since_epoch()).count(), 0};
    const timespec times[2] = {longAgo, longAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder.requestsFolder() / "mine.json").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(folder.removeStaleRequests(onDay(30)), std::vector<std::string>{"mine"});
    EXPECT_FALSE(fs::is_symlink(folder.requestsFolder() / "mine.json"));
    EXPECT_TRUE(fs::exists(elsewhere / "mine.json"));
    EXPECT_TRUE(fs::exists(folder.requestFile("fresh")));
}

// An edition folder that leads elsewhere gives no answers and no texts.
TEST(FamilyTextFolder, EditionFoldersThatLeadOutAreNotRead) {
    TestSupport::TempFolder family;
    TestSupport::TempFolder elsewhere;
    const FamilyRef ref{"lumsey", "personal", "1"};
    const FamilyTextFolder away(elsewhere / "check");
    const auto item = FakeSibling(away, "lumsey").ready(0, ref, sha('a'), "1.json");
    FakeSibling(away, "lumsey").answer("r1", true, {item}, onDay(0));
    fs::create_directories(family / "check/text");
    fs::create_directory_symlink(away.editionFolder("lumsey"), family / "check/text/lumsey");

    const auto folder = FamilyTextFolder::inFamilyFolder(family.path());
    EXPECT_TRUE(away.answer("lumsey", "r1"));
    EXPECT_FALSE(folder.answer("lumsey", "r1"));
    EXPECT_EQ(std::get<Failure>(folder.readText("lumsey", item)), Failure::badPath);
}

TEST(FamilyTextFolder, ChecksTheItemTheSizeAndTheAnnouncedText) {
    TestSupport::TempFolder temp;
    const FamilyTextFolder folder(temp / "check");
    const FamilyRef ref{"lumsey", "personal", "1"};
    const FakeSibling sibling(folder, "lumsey");
    const auto good = sibling.ready(0, ref, sha('a'), "1.json");

    struct Case {
        const char* what;
        FamilyTextAnswer::Item item;
        Failure expected;
    };
    auto with = [&](auto change) {
        auto item = good;
        change(item);
        return item;
    };
    const Case cases[] = {
        {"pending", with([](auto& i) { i.status = FamilyTextAnswer::Status::pending; }), Failure::missing},
        {"no file", with([](auto& i) { i.file.reset(); }), Failure::missing},
        {"no ref", with([](auto& i) { i.ref.reset(); }), Failure::missing},
        {"no sha", with([](auto& i) { i.contentSha1.reset(); }), Failure::missing},
        {"other edition", with([](auto& i) { i.ref->edition = "halvick"; }), Failure::mismatch},
        {"other library", with([](auto& i) { i.ref->library = "team"; }), Failure::mismatch},
        {"other id", with([](auto& i) { i.ref->id = "2"; }), Failure::mismatch},
        {"other sha", with([](auto& i) { i.contentSha1 = std::string(39, 'a') + "b"; }), Failure::mismatch},
    };
    for (const Case& c : cases) EXPECT_EQ(std::get<Failure>(folder.readText("lumsey", c.item)), c.expected) << c.what;

    // Exactly the limit is read; one byte more is not.
    std::string bytes = paperText(ref, sha('a')).encoded();
    bytes.resize(FamilyExchange::maxTextBytes, ' ');
    writeFile(folder.editionFolder("lumsey") / "1.json", bytes);
    EXPECT_TRUE(std::holds_alternative<FamilyReceivedText>(folder.readText("lumsey", good)));
    writeFile(folder.editionFolder("lumsey") / "1.json", bytes + " ");
    EXPECT_EQ(std::get<Failure>(folder.readText("lumsey", good)), Failure::tooLarge);
    writeFile(folder.editionFolder("lumsey") / "1.json", "{\"version\":1}");
    EXPECT_EQ(std::get<Failure>(folder.readText("lumsey", good)), Failure::unreadableForm);
}

TEST(FamilyTextFolder, ReceivedTextsKeepBlockOrderAndBuildPassageLinks) {
    const FamilyRef ref{"lumsey", "personal", "1"};
    std::string para(220, 'x');
    const FamilyPaperText file(ref, "10.1/x", "T", sha('a'), 9, onDay(0), "quorlat-lumsey://open?paper=1",
                               {FamilyPaperText::Block::make("A", "paragraph", "A " + para, {3, 2}, 2, {"S"}),
                                FamilyPaperText::Block::make("B", "paragraph", "B  b\nc", {1}, 1, {}, {}, true),
                                FamilyPaperText::Block::make("X", "footnote", "dropped", {1}, 1, {}),
                                FamilyPaperText::Block::make("C", "heading", "C", {1}, 1, {})});
    const auto result = FamilyTextFolder::receivedText(file.encoded(), "lumsey");
    const auto& text = std::get<FamilyReceivedText>(result);
    ASSERT_EQ(text.paper.paragraphs.size(), 3u);
    EXPECT_EQ(text.paper.paragraphs[0].text, "B b c");
    EXPECT_EQ(text.paper.paragraphs[0].kind, Paragraph::Kind::other);
    EXPECT_EQ(text.paper.paragraphs[1].kind, Paragraph::Kind::heading);
    EXPECT_EQ(text.paper.paragraphs[2].page, 3);
    EXPECT_EQ(text.paper.pageCount, 3);
    EXPECT_EQ(text.blockIDs, (std::vector<std::optional<std::string>>{"B", "C", "A"}));
    EXPECT_EQ(text.data, file.encoded());
    EXPECT_TRUE(text.withoutData().data.empty());

    EXPECT_EQ(text.passageLink(2, 0), "quorlat-lumsey://open?paper=1&page=1&block=A");
    EXPECT_EQ(text.passageLink(7, 4), "quorlat-lumsey://open?paper=1&page=4");
    EXPECT_FALSE(text.passageLink(-1, 4));
    auto unlinked = text;
    unlinked.link.reset();
    EXPECT_FALSE(unlinked.passageLink(0, 1));
}

}  // namespace
