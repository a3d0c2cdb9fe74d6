#include "QuorlatCheck/Support/AppFolders.h"
#include "tests/Support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <cstdlib>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace QuorlatCheck;

namespace {

// Points $XDG_DATA_HOME at a fresh temporary folder for one test.
class DataHome {
public:
    DataHome() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) previous = old;
        ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    }
    ~DataHome() {
        if (previous)
            ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    fs::path path() const { return folder.path(); }

private:
    TestSupport::TempFolder folder;
    std::optional<std::string> previous;
};

}  // namespace

TEST(AppFolders, LocationsLieInTheApplicationFolderAndTouchNothing) {
    DataHome home;
    const auto id = *UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const fs::path app = home.path() / "QuorlatCheck";
    const std::pair<fs::path, fs::path> cases[] = {
        {modelsFolder(), app / "models" / ""},
        {samplesFolder(), app / "samples-v1" / ""},
        {familyTextsFolder(), app / "family-texts" / ""},
        {recentsFileURL(), app / "recents.json"},
        {healthCacheFileURL(), app / "health-cache.json"},
        {manuscriptFolder(id), app / "manuscripts" / "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" / ""},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
    EXPECT_EQ(manuscriptFolder(id), manuscriptFolder(id));
    EXPECT_FALSE(fs::exists(app)) << "asking for a location must not create it";
}

TEST(AppFolders, RelativeDataHomeIsIgnored) {
    DataHome home;
    ::setenv("XDG_DATA_HOME", "relative/place", 1);
    EXPECT_TRUE(recentsFileURL().is_absolute());
    EXPECT_EQ(recentsFileURL().parent_path().parent_path().filename(), "share");
}

TEST(AppFolders, CreateFolderMakesParentsAcceptsExistingAndMarksBackupExclusion) {
    DataHome home;
    const fs::path models = modelsFolder();
    createFolder(models, true);
    EXPECT_TRUE(fs::is_directory(models));
    EXPECT_NO_THROW(createFolder(models, true));
    char value[16] = {};
    const auto n = ::getxattr(models.c_str(), "user.xdg.robots.backup", value, sizeof value);
    // A file system without user attributes leaves it unmarked; the call
    // still succeeded.
    if (n >= 0) {
        EXPECT_EQ(std::string(value, static_cast<std::size_t>(n)), "false");
    }

    createFolder(samplesFolder(), false);
    EXPECT_LT(::getxattr(samplesFolder().c_str(), "user.xdg.robots.backup", value, sizeof value), 0);
}

TEST(AppFolders, CreateFolderFailsWhereAFileStands) {
    DataHome home;
    fs::create_directories(home.path() / "QuorlatCheck");
    { std::ofstream(home.path() / "QuorlatCheck" / "models") << "x"; }
    EXPECT_THROW(createFolder(modelsFolder(), true), fs::filesystem_error);
}

TEST(Appearance, RawValuesAndTitleKeys) {
    EXPECT_EQ(appearanceFromRawValue("system"), Appearance::system);
    EXPECT_EQ(appearanceFromRawValue("light"), Appearance::light);
    EXPECT_EQ(appearanceFromRawValue("dark"), Appearance::dark);
    for (const char* other : {"Dark", "", "sepia", "light "}) EXPECT_FALSE(appearanceFromRawValue(other)) << other;
    EXPECT_EQ(titleKey(Appearance::light), "settings.appearance.light");
}

TEST(UUID, PrintsUpperCaseAndReadsBack) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto id = UUID::random();
        const auto text = id.uuidString();
        ASSERT_EQ(text.size(), 36u);
        for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << text;
        EXPECT_EQ(UUID::fromString(text), id);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 50u);
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
                            "E621E1F8-C36C-495A-93FC_0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0"})
        EXPECT_FALSE(UUID::fromString(bad)) << bad;
}
