/*
 * Checks FamilyExchange's rules for talking to the sibling editions. These cover which edition
 * names exist, which request ids and SHA-1 strings are valid, and the wake URLs and relative paths
 * built from an id. They also cover parsing of the text-ready reply URL, rewriting of passage
 * links, and reads confined to a folder with a byte limit. Each table case pairs an input with its
 * exact expected result, and the streamed text names the failing case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "tests/Support/Files.h"

#include <fstream>

#include "CheckCore/Family/FamilyExchange.h"
#include "tests/Support/TempFolder.h"

using namespace CheckCore;
using Outcome = FamilyExchange::Read::Outcome;
using TestSupport::writeFile;

namespace {

// Exactly three editions exist and lookup is case-sensitive; "brackton" is not one of them.
// Request ids run from 1 to 64 characters, and the cases accept letters, digits and hyphens while
// refusing underscore, slash, dot, space and bytes outside ASCII. A SHA-1 is exactly 40 lower-case
// hex digits.
TEST(FamilyExchange, EditionsAndRequestIdentifiers) {
    ASSERT_EQ(FamilyExchange::editions().size(), 3u);
    EXPECT_EQ(FamilyExchange::edition("halvick"), FamilyExchange::halvick());
    EXPECT_FALSE(FamilyExchange::edition("Halvick"));
    EXPECT_FALSE(FamilyExchange::edition("brackton"));

    const std::pair<std::string, bool> ids[] = {
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {"2024-05-01-a1", true},
        {"a_b", false},
        {"a/b", false},
        {"a.b", false},
        {"a b", false},
        {"caf\xC3\xA9", false},
    };
    for (const auto& [id, valid] : ids) EXPECT_EQ(FamilyExchange::isRequestID(id), valid) << id;

    EXPECT_TRUE(FamilyExchange::isSHA1(std::string(40, 'f')));
    EXPECT_FALSE(FamilyExchange::isSHA1(std::string(40, 'F')));
    EXPECT_FALSE(FamilyExchange::isSHA1(std::string(39, 'a')));
    EXPECT_FALSE(FamilyExchange::isSHA1(std::string(41, 'a')));
}

// The id goes into the wake URL verbatim, upper case included. An id that is not a valid request
// id gives no URL. Both paths are relative, with the id plus ".json" as the file name.
TEST(FamilyExchange, WakeURLsAndPaths) {
    EXPECT_EQ(FamilyExchange::checkTextURL(FamilyExchange::ferrowin(), "9F2C-77"),
              "quorlat-ferrowin://check-text?request=9F2C-77");
    EXPECT_EQ(FamilyExchange::checkTextURL(FamilyExchange::lumsey(), "abc-1"),
              "quorlat-lumsey://check-text?request=abc-1");
    EXPECT_FALSE(FamilyExchange::checkTextURL(FamilyExchange::lumsey(), "a/../b"));
    EXPECT_EQ(FamilyExchange::answerPath("halvick", "r1"), "text/halvick/answers/r1.json");
    EXPECT_EQ(FamilyExchange::requestPath("r1"), "text/requests/r1.json");
}

// Scheme and host match in any case, but the parameter name "request" does not. Values are
// percent-decoded, so %2D reads as "-". An empty edition counts as none, and any edition name is
// passed through unchecked. A repeated request, an empty or absent request, another host or
// another scheme gives nullopt.
TEST(FamilyExchange, ReplyURLs) {
    using Ready = FamilyExchange::TextReady;
    const std::pair<const char*, std::optional<Ready>> cases[] = {
        {"quorlat-check://text-ready?request=abc-1&edition=halvick", Ready{"abc-1", "halvick"}},
        {"QUORLAT-CHECK://TEXT-READY?request=abc-1", Ready{"abc-1", std::nullopt}},
        {"quorlat-check://text-ready?request=abc-1&edition=", Ready{"abc-1", std::nullopt}},
        {"quorlat-check://text-ready?request=abc-1&edition=brackton", Ready{"abc-1", "brackton"}},
        {"quorlat-check://text-ready?request=abc%2D1", Ready{"abc-1", std::nullopt}},
        {"quorlat-check://text-ready?Request=abc-1", std::nullopt},
        {"quorlat-check://text-ready?request=a_b&request=abc-1", std::nullopt},
        {"quorlat-check://text-ready?request=", std::nullopt},
        {"quorlat-check://text-ready", std::nullopt},
        {"quorlat-check://other?request=abc-1", std::nullopt},
        {"quorlat-lumsey://text-ready?request=abc-1", std::nullopt},
        {"text-ready?request=abc-1", std::nullopt},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(FamilyExchange::textReady(url), expected) << url;
}

// An existing page parameter is replaced in place, otherwise page is appended. Pages below 1
// become 1. Every old block is removed and the new one is appended after page, percent-encoded; an
// empty block adds none. Other parameters keep their order, and a fragment stays after the query.
TEST(FamilyExchange, PassageLinks) {
    struct Case {
        const char* link;
        std::int64_t page;
        std::optional<std::string> block;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"quorlat-lumsey://open?paper=7&block=old", 0, "b12", "quorlat-lumsey://open?paper=7&page=1&block=b12"},
        {"quorlat-lumsey://open?page=9&paper=7", -3, std::nullopt, "quorlat-lumsey://open?page=1&paper=7"},
        {"quorlat-ferrowin://item?block=a&block=b&x=1", 4, "", "quorlat-ferrowin://item?x=1&page=4"},
        {"https://example.org/p#top", 2, "b 1", "https://example.org/p?page=2&block=b%201#top"},
        // Only the siblings' schemes and https open.
        {"file:///etc/passwd", 1, std::nullopt, std::nullopt},
        {"javascript:alert(1)", 1, std::nullopt, std::nullopt},
        {"http://example.org/p", 1, std::nullopt, std::nullopt},
        {"no scheme", 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FamilyExchange::passageLink(c.link, c.page, c.block), c.expected) << c.link;
}

// Symlinks are followed and must still land inside the folder: in.json reads and out.json is
// refused. A "../" path or an absolute path outside is refused too, as are a directory and a FIFO.
// The limit is inclusive, so five bytes pass a limit of 5 and fail one of 4. A nonexistent name
// gives missing.
TEST(FamilyExchange, ReadsOnlyRegularFilesInsideTheFolderWithinTheLimit) {
    TestSupport::TempFolder temp;
    const auto folder = temp / "edition";
    writeFile(folder / "sub" / "a.json", "12345");
    writeFile(temp / "secret.json", "secret");
    std::filesystem::create_symlink(temp / "secret.json", folder / "out.json");
    std::filesystem::create_symlink(folder / "sub" / "a.json", folder / "in.json");
    ASSERT_EQ(::mkfifo((folder / "fifo.json").c_str(), 0600), 0);

    const auto ok = FamilyExchange::readInside(folder, "sub/a.json", 5);
    EXPECT_EQ(ok.outcome, Outcome::ok);
    EXPECT_EQ(ok.bytes, "12345");
    EXPECT_EQ(FamilyExchange::readInside(folder, "in.json", 5).outcome, Outcome::ok);
    EXPECT_EQ(FamilyExchange::readInside(folder, "sub/a.json", 4).outcome, Outcome::tooLarge);
    EXPECT_EQ(FamilyExchange::readInside(folder, "out.json", 100).outcome, Outcome::outside);
    EXPECT_EQ(FamilyExchange::readInside(folder, "../secret.json", 100).outcome, Outcome::outside);
    EXPECT_EQ(FamilyExchange::readInside(folder, temp / "secret.json", 100).outcome, Outcome::outside);
    // A FIFO is refused at once instead of blocking the read.
    EXPECT_EQ(FamilyExchange::readInside(folder, "fifo.json", 100).outcome, Outcome::outside);
    EXPECT_EQ(FamilyExchange::readInside(folder, "sub", 100).outcome, Outcome::outside);
    EXPECT_EQ(FamilyExchange::readInside(folder, "none.json", 100).outcome, Outcome::missing);
}

}  // namespace
