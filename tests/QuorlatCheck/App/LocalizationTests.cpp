#include "QuorlatCheck/App/LaunchMode.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "tests/Support/QtTestApplication.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace QuorlatCheck;

QUORLAT_QT_TEST_APPLICATION;

TEST(Localization, EveryKeyTheApplicationShowsHasAnEnglishText) {
    const char* keys[] = {"open.error.empty_folder", "open.error.not_manuscript", "open.error.unreadable",
                          "open.error.bookmark",     "open.error.pdf_encrypted",  "open.error.pdf_no_text",
                          "open.error.title",        "sample.name",               "app.name",
                          "common.ok"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const std::string text = localized(key);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, key);
    }
    for (Appearance a : allAppearances) EXPECT_NE(localized(titleKey(a)), titleKey(a));
}

TEST(Localization, AnUnknownKeyShowsAsItself) {
    for (const char* key : {"home.no_such_text", "", "open.error", "open.error.unreadable.extra"})
        EXPECT_EQ(localized(key), key);
}

TEST(LaunchMode, TestLaunchFromArgumentsAndEnvironment) {
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        bool expected;
    };
    const Case cases[] = {
        {{"/usr/bin/quorlat-check"}, {}, false},
        {{"/usr/bin/quorlat-check", "-QuorlatCheckAppUpdate"}, {}, false},
        {{"/usr/bin/quorlat-check", "-QuorlatCheckUITests"}, {}, true},
        {{"/usr/bin/quorlat-check", "-QuorlatCheckUpdateAutoStart"}, {}, true},
        {{"/usr/bin/quorlat-check", "-QuorlatCheckUpdateFeedOverride", "x"}, {}, true},
        {{"/usr/bin/quorlat-check", "file.tex", "-QuorlatCheckAppUpdate", "-QuorlatCheck"}, {}, true},
        {{"-QuorlatCheckUITests"}, {}, false},  // only arguments after the program path count
        {{"/usr/bin/quorlat-check", "--QuorlatCheckX", "-quorlatcheckX"}, {}, false},
        {{"/usr/bin/quorlat-check"}, {{"XCTestBundlePath", ""}}, true},
        {{"/usr/bin/quorlat-check", "-QuorlatCheckAppUpdate"}, {{"XCTestConfigurationFilePath", "/x"}}, true},
        {{}, {{"HOME", "/root"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(isTestLaunch(c.arguments, c.environment), c.expected);
    }
}

TEST(LaunchMode, RunningTestsOnlyWithTheConfigurationVariable) {
    ::unsetenv("XCTestConfigurationFilePath");
    ::setenv("XCTestBundlePath", "/tmp/bundle", 1);
    EXPECT_FALSE(isRunningTests());
    ::setenv("XCTestConfigurationFilePath", "", 1);
    EXPECT_TRUE(isRunningTests());
    ::unsetenv("XCTestConfigurationFilePath");
    ::unsetenv("XCTestBundlePath");
}
