// The family folder: created owner-only, tightened when too open, refused
// when something else stands in its place.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include "CheckCore/PaperSources/FamilyContainer.h"
#include "tests/Support/TempFolder.h"

using namespace CheckCore;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(FamilyContainer, CreatesTheFolderOwnerOnly) {
    TestSupport::TempFolder data("family");
    const auto folder = FamilyContainer::usableFolder(data.path());
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, data.path() / "Quorlat" / "family");
    EXPECT_EQ(modeOf(*folder), 0700u);
    // An existing folder that is too open is tightened.
    ::chmod(folder->c_str(), 0755);
    EXPECT_EQ(FamilyContainer::usableFolder(data.path()), folder);
    EXPECT_EQ(modeOf(*folder), 0700u);
}

TEST(FamilyContainer, RefusesAFileOrALinkInItsPlace) {
    TestSupport::TempFolder file("family");
    fs::create_directories(file.path() / "Quorlat");
    std::ofstream(file.path() / "Quorlat" / "family") << "x";
    EXPECT_FALSE(FamilyContainer::usableFolder(file.path()).has_value());

    TestSupport::TempFolder link("family");
    TestSupport::TempFolder elsewhere("family");
    fs::create_directories(link.path() / "Quorlat");
    fs::create_directory_symlink(elsewhere.path(), link.path() / "Quorlat" / "family");
    EXPECT_FALSE(FamilyContainer::usableFolder(link.path()).has_value());
}
