// The family folder and identifier rules shared with the sibling
// applications.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "CheckCore/Trail/FamilyText.h"
#include "TrailTesting.h"
#include "tests/Support/TempFolder.h"

namespace {

using namespace CheckCore;
namespace fs = std::filesystem;

// Empty text counts as having no non-ID character. Letters, digits and hyphens pass, while a
// space, underscore, slash, dots, a two-byte non-ASCII sequence and an embedded NUL each make the
// call return true.
TEST(FamilyText, IdentifierCharacters) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"", false},   {"abc-XYZ-019", false}, {"a b", true},      {"a_b", true},
        {"a/b", true}, {"..", true},           {"\xC3\xA9", true}, {std::string("a\0b", 3), true},
    };
    // The text is streamed into the failure message so a failing case names its input.
    for (const auto& [text, expected] : cases) EXPECT_EQ(FamilyText::hasNonIDCharacter(text), expected) << text;
}

TEST(FamilyText, CreateDirectoryMakesIntermediateFoldersAndAcceptsExistingOnes) {
    const TestSupport::TempFolder temp("quorlat-trail-family-create");
    const fs::path dir = temp.path();
    const fs::path target = dir / "check" / "trails";
    // Two missing levels are created in one call, and a second call on the same existing folder
    // must not throw.
    FamilyText::createDirectory(target, true);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_NO_THROW(FamilyText::createDirectory(target, true));
    std::ofstream(dir / "file") << "x";
    // A regular file where the folder should be, or anywhere above it, makes the call throw
    // filesystem_error instead of returning quietly.
    EXPECT_THROW(FamilyText::createDirectory(dir / "file", false), fs::filesystem_error);
    EXPECT_THROW(FamilyText::createDirectory(dir / "file" / "below", false), fs::filesystem_error);
    fs::remove_all(dir);
}

}  // namespace
