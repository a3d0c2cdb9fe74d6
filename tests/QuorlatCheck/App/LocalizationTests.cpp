#include "QuorlatCheck/App/LaunchMode.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "tests/Support/QtTestApplication.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>

using namespace QuorlatCheck;

QUORLAT_QT_TEST_APPLICATION;

TEST(Localization, EveryKeyTheApplicationShowsHasAnEnglishText) {
    const char* keys[] = {"open.error.empty_folder",
                          "open.error.not_manuscript",
                          "open.error.unreadable",
                          "open.error.bookmark",
                          "open.error.pdf_encrypted",
                          "open.error.pdf_no_text",
                          "open.error.title",
                          "sample.name",
                          "app.name",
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

TEST(LaunchMode, LaunchFlagsAndTheirValuesAreNoManuscripts) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {{"paper.tex"}, {"paper.tex"}},
        {{"-QuorlatCheckUpdateFeedOverride", "http://127.0.0.1:9/feed.json", "paper.tex"}, {"paper.tex"}},
        {{"a.md", "-QuorlatCheckUpdateAutoStart", "true", "b.md"}, {"a.md", "b.md"}},
        {{"a.md", "-QuorlatCheckUpdateAutoStart"}, {"a.md"}},
        {{"-Quorlat", "x"}, {"-Quorlat", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutLaunchFlags(c.arguments), c.kept);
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

TEST(Localization, FormatTextsFillTheirPlaceholders) {
    struct Case {
        const char* format;
        std::vector<FormatArgument> arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"%@ of %lld claims", {std::string("Three"), std::int64_t(12)}, "Three of 12 claims"},
        {"%2$@ before %1$@", {std::string("one"), std::string("two")}, "two before one"},
        {"US$%.2f of %.2f", {2.5, std::int64_t(10)}, "US$2.50 of 10.00"},
        {"%d%% done, %5.1f%%", {std::int64_t(40), 99.95}, "40% done, 100.0%"},
        {"%@ and %@", {std::string("only one")}, "only one and %@"},  // a missing argument stays as written
        {"%ld items", {std::int64_t(-3)}, "-3 items"},
        {"%@", {std::int64_t(7)}, "7"},
        {"trailing %", {}, "trailing %"},
        {"no placeholders", {std::string("unused")}, "no placeholders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatText(c.format, c.arguments), c.expected);
    }
    EXPECT_EQ(localizedFormat("no.such.%@", {std::string("key")}), "no.such.key");
}

// The decimal point does not follow the process locale, which Qt sets from
// the user's environment.
TEST(Localization, NumbersKeepTheirDecimalPointUnderAnotherProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    const std::string text = formatText("%.1f", {1.5});
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1.5");
}
