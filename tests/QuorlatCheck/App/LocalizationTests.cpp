/*
 * Tests text lookup, placeholder formatting and launch-mode parsing. Lookups go through a table
 * held in the process-wide UILanguage state, and a key missing from that table comes back as the
 * key itself. Tests that switch language hold an InterfaceLanguage, which puts English back when
 * it goes out of scope. The formatting cases check positional and typed placeholders, and digits,
 * separators and dates taken from the interface language rather than the process locale.
 */
#include "QuorlatCheck/App/LaunchMode.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Language/LocaleFormatting.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "tests/Support/QtTestApplication.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <clocale>
#include <cstdlib>
#include <map>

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
        // A text equal to its key would mean the lookup fell through, since unknown keys come back
        // unchanged.
        EXPECT_NE(text, key);
    }
    // Each appearance's title key must resolve as well.
    for (Appearance a : allAppearances) EXPECT_NE(localized(titleKey(a)), titleKey(a));
}

TEST(Localization, AnUnknownKeyShowsAsItself) {
    // The cases are an empty key, a prefix of a real key and a real key with an extra part. None
    // of them matches, so each comes back as itself.
    for (const char* key : {"home.no_such_text", "", "open.error", "open.error.unreadable.extra"})
        EXPECT_EQ(localized(key), key);
}

TEST(LaunchMode, TestLaunchFromArgumentsAndEnvironment) {
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        bool expected;
    };
    // Only exact flags after the program path count. -QuorlatCheckAppUpdate alone is not one,
    // while a bare -QuorlatCheck is; double dashes and lowercase are not. Either test environment
    // variable makes a test launch whatever its value, even an empty one.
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
    // Flags that take a value drop the following argument as well, as UpdateFeedOverride and
    // UpdateAutoStart show. A flag at the end drops only itself, and an unknown -Quorlat stays
    // with its follower.
    const std::vector<Case> cases = {
        {{"paper.tex"}, {"paper.tex"}},
        {{"-QuorlatCheckUpdateFeedOverride", "http://127.0.0.1:9/feed.json", "paper.tex"}, {"paper.tex"}},
        {{"a.md", "-QuorlatCheckUpdateAutoStart", "true", "b.md"}, {"a.md", "b.md"}},
        {{"a.md", "-QuorlatCheckUpdateAutoStart"}, {"a.md"}},
        {{"-Quorlat", "x"}, {"-Quorlat", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutLaunchFlags(c.arguments), c.kept);
}

// Unlike isTestLaunch, only the configuration variable counts here, so the bundle path alone gives
// false. Both variables are cleared afterwards, so later tests see neither.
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
    // %2$@ picks arguments by position. %.2f prints the integer 10 as 10.00. %5.1f rounds 99.95 to
    // 100.0, which already fills the width of 5. A lone trailing % and unused arguments leave the
    // text as written.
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
    // An unknown key falls back to itself and is then filled as a format, so no.such.%@ becomes
    // no.such.key.
    EXPECT_EQ(localizedFormat("no.such.%@", {std::string("key")}), "no.such.key");
}

// The decimal point does not follow the process locale, which Qt sets from
// the user's environment.
TEST(Localization, NumbersKeepTheirDecimalPointUnderAnotherProcessLocale) {
    // setlocale returns a pointer that a later call may overwrite, so the name is copied before
    // the locale is switched.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // The test is skipped rather than failed when the system lacks the German locale.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    const std::string text = formatText("%.1f", {1.5});
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1.5");
}

namespace {

using C = AppLanguage::Case;

// The interface language in force for one test; English again afterwards.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(UILanguage::State state) { UILanguage::replace(std::move(state)); }
    // Restores English with false and an empty platform, whatever state the test left in force.
    ~InterfaceLanguage() { UILanguage::replace(UILanguage::State::make(C::en, false, {})); }
};

// A user in the United States whose interface speaks German.
UILanguage::Platform americanDesktop() { return {"en_US.UTF-8", {"en-US", "en"}}; }

}  // namespace

TEST(Localization, AGermanInterfaceWritesGermanTextsAndNumbers) {
    ::setenv("LANG", "en_US.UTF-8", 1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    InterfaceLanguage german(UILanguage::State::make(C::de, true, americanDesktop()));
    EXPECT_EQ(UILanguage::locale(), "de");
    EXPECT_EQ(localized("home.open"), "Manuskript öffnen …");
    EXPECT_EQ(localized("common.ok"), "OK");
    EXPECT_EQ(localizedFormat("run.rules", {std::int64_t(3), std::int64_t(12)}),
              "Prüfung nach Regeln: 3 von 12 Sätzen");
    EXPECT_EQ(formattedByteCount(0), "Null Byte");
    // 2,497,281,120 bytes shows as 2,5 with a comma decimal and a no-break space before GB.
    EXPECT_EQ(formattedByteCount(2'497'281'120), "2,5\u00a0GB");
    // Only Qt's default is reset here. The guard's destructor runs after this line and restores
    // English.
    QLocale::setDefault(QLocale::c());
}

TEST(Localization, FormatsFollowTheInterfaceLocaleNotTheProcessLocale) {
    UILanguage::State state = UILanguage::State::make(C::de, false, americanDesktop());
    // The table is copied before the test key is added, so the shared table in the made state is
    // left unchanged.
    auto table = std::make_shared<TextTable>(*state.table);
    (*table)["test.share"] = "%.1f %% der Sätze, %lld insgesamt";
    state.table = table;
    InterfaceLanguage german(state);
    // German writes 62.5 with a comma, %% becomes %, and 1200 is given no grouping separator.
    EXPECT_EQ(localizedFormat("test.share", {62.5, std::int64_t(1200)}), "62,5 % der Sätze, 1200 insgesamt");

    UILanguage::State arabic = UILanguage::State::make(C::ar, false, {});
    auto arabicTable = std::make_shared<TextTable>(*arabic.table);
    (*arabicTable)["test.share"] = "%.1f";
    arabic.table = arabicTable;
    // replace is called directly; the german guard still restores English when the test ends.
    UILanguage::replace(arabic);
    // Arabic gives its own digits and decimal separator, for a value set and for one from the
    // built-in table.
    EXPECT_EQ(localizedFormat("test.share", {2.5}), "٢٫٥");
    EXPECT_EQ(localizedFormat("run.finished", {std::int64_t(12)}), "الجمل المُستشهِدة التي فُحصت: ١٢");
}

TEST(Localization, AKeyMissingFromTheTableInForceShowsAsItself) {
    UILanguage::State state = UILanguage::State::make(C::de, false, {});
    auto table = std::make_shared<TextTable>(*state.table);
    // Only the copy loses the key; other German keys still resolve from it.
    table->erase("home.open");
    state.table = table;
    InterfaceLanguage german(state);
    EXPECT_EQ(localized("home.open"), "home.open");  // not the English text either
    EXPECT_EQ(localized("home.sample"), "Beispiel ausprobieren");
}

TEST(Localization, DatesFollowTheInterfaceLocale) {
    // 2024-03-05 12:00 UTC: the same calendar day in every time zone but the far Pacific.
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1709640000));
    std::map<std::string, std::string> written;
    // Each language is switched in and out by its own guard within the loop, and formattedDateTime
    // must match LocaleFormatting for that locale.
    for (AppLanguage language : {AppLanguage(C::de), AppLanguage(C::ja), AppLanguage(C::ar)}) {
        InterfaceLanguage interface(UILanguage::State::make(language, false, {}));
        written[std::string(language.code())] = formattedDateTime(when);
        EXPECT_EQ(formattedDateTime(when), LocaleFormatting::dateTime(when, UILanguage::locale()));
    }
    // Only the date part is checked, since the time part depends on the machine's time zone.
    EXPECT_TRUE(written["de"].starts_with("05.03.2024, ")) << written["de"];
    EXPECT_TRUE(written["ja"].starts_with("2024/03/05 ")) << written["ja"];
    EXPECT_NE(written["ar"].find("٢٠٢٤"), std::string::npos) << written["ar"];
}

TEST(Localization, MarkdownTextsBecomeRichTextOrStayAsWritten) {
    UILanguage::State state = UILanguage::State::make(C::en, false, {});
    auto table = std::make_shared<TextTable>(*state.table);
    (*table)["test.help"] = "Check the **numbers** first.\nThen the wording.";
    (*table)["test.unsafe"] = "See [this](javascript:run()) **now**";
    state.table = table;
    InterfaceLanguage english(state);
    // Bold markers become <b> and a newline becomes <br/>.
    EXPECT_EQ(localizedMarkdown("test.help"), "Check the <b>numbers</b> first.<br/>Then the wording.");
    // A text holding a javascript: link is returned unchanged, bold markers included, instead of
    // being converted.
    EXPECT_EQ(localizedMarkdown("test.unsafe"), "See [this](javascript:run()) **now**");
}
