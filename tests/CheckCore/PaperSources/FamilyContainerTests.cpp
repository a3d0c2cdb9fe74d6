// The family folder: created owner-only, tightened when too open, refused
// when something else stands in its place.

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "CheckCore/PaperSources/FamilyContainer.h"

using namespace CheckCore;
namespace fs = std::filesystem;

namespace {

struct TempData {
    fs::path path;
    TempData() {
        std::string pattern = (fs::temp_directory_path() / "family-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempData() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

mode_t modeOf(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(FamilyContainer, CreatesTheFolderOwnerOnly) {
    TempData data;
    const auto folder = FamilyContainer::usableFolder(data.path);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, data.path / "Quorlat" / "family");
    EXPECT_EQ(modeOf(*folder), 0700u);
    // An existing folder that is too open is tightened.
    ::chmod(folder->c_str(), 0755);
    EXPECT_EQ(FamilyContainer::usableFolder(data.path), folder);
    EXPECT_EQ(modeOf(*folder), 0700u);
}

TEST(FamilyContainer, RefusesAFileOrALinkInItsPlace) {
    TempData file;
    fs::create_directories(file.path / "Quorlat");
    std::ofstream(file.path / "Quorlat" / "family") << "x";
    EXPECT_FALSE(FamilyContainer::usableFolder(file.path).has_value());

    TempData link;
    TempData elsewhere;
    fs::create_directories(link.path / "Quorlat");
    fs::create_directory_symlink(elsewhere.path, link.path / "Quorlat" / "family");
    EXPECT_FALSE(FamilyContainer::usableFolder(link.path).has_value());
}
