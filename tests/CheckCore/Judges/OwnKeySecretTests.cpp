// The API key: its printed forms, the redaction of key-shaped text and of
// a known key, and the loading of the key from the environment or a key
// file that only its owner may read.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "CheckCore/Judges/OwnKeyCredentials.h"
#include "CheckCore/Judges/OwnKeySecret.h"
#include "FakeMessagesService.h"

using namespace CheckCore;
using CheckCoreTest::testAPIKey;
namespace fs = std::filesystem;

namespace {

TEST(OwnKeySecret, PrintedFormsNeverShowTheKey) {
    const OwnKeySecret secret(std::string("\n ") + testAPIKey + " \t\n");
    EXPECT_EQ(secret.value(), testAPIKey);
    std::ostringstream out;
    out << secret;
    EXPECT_EQ(out.str(), "<API キー(伏せる)>");
    EXPECT_EQ(secret.description(), "<API キー(伏せる)>");
    EXPECT_EQ(::testing::PrintToString(secret), "<API キー(伏せる)>");
    EXPECT_EQ(::testing::PrintToString(std::make_pair(1, secret)), "(1, <API キー(伏せる)>)");
    EXPECT_TRUE(OwnKeySecret("  \n").isEmpty());
    EXPECT_TRUE(OwnKeySecret::unchanged("a\rb").breaksHeaderLine());
    EXPECT_TRUE(OwnKeySecret::unchanged("a\nb").breaksHeaderLine());
    EXPECT_FALSE(OwnKeySecret::unchanged(testAPIKey).breaksHeaderLine());
}

TEST(OwnKeyRedaction, KeyShapedText) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"sk-ant-abc", "sk-ant-abc"},
        {"sk-ant-abcd", "sk-ant-[キーを伏せた]"},
        {"key sk-ant-api03_x-Y.z", "key sk-ant-[キーを伏せた].z"},
        {"\"sk-ant-AAAA\" and 'sk-ant-BBBB-CC' here", "\"sk-ant-[キーを伏せた]\" and 'sk-ant-[キーを伏せた]' here"},
        {"SK-ANT-abcd", "SK-ANT-abcd"},
        {"no key $1 \\1 here", "no key $1 \\1 here"},
        {"日本語 sk-ant-abcdé", "日本語 sk-ant-[キーを伏せた]é"},
    };
    for (const Case& c : cases) EXPECT_EQ(OwnKeyRedaction::redact(c.in), c.out) << c.in;
}

TEST(OwnKeyRedaction, KnownKey) {
    EXPECT_EQ(OwnKeyRedaction::redact("a 12345678 b 12345678", "12345678"), "a [キーを伏せた] b [キーを伏せた]");
    EXPECT_EQ(OwnKeyRedaction::redact("a 1234567 b", "1234567"), "a 1234567 b");
    EXPECT_EQ(OwnKeyRedaction::redact("sk-ant-1234", "sk-ant-1234"), "[キーを伏せた]");
    EXPECT_EQ(OwnKeyRedaction::redact("sk-ant-1234", "sk-ant"), "sk-ant-[キーを伏せた]");
    EXPECT_EQ(OwnKeyRedaction::redact(std::string("x") + testAPIKey + "y", testAPIKey), "x[キーを伏せた]y");
}

// A reply may give the key away in other forms than the literal one: each
// of these is masked, while a run shorter than sixteen characters of the
// key stays (it no longer tells the key).
TEST(OwnKeyRedaction, KeyFormsThatGiveItAway) {
    const std::string key = testAPIKey;  // 35 characters
    const std::string mask = "[キーを伏せた]";
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    std::string escaped;
    for (char c : key) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned char>(c));
        escaped += unit;
    }
    std::string escapedTwice;  // as a JSON text holding a JSON text would write it
    for (char c : escaped) {
        if (c == '\\') escapedTwice += '\\';
        escapedTwice += c;
    }
    const std::vector<Case> cases{
        {"upper case", "x SK-ANT-API03-QTEST7F3A9C2E1B5D-ZQ8W y", "x " + mask + " y"},
        {"mixed case", "Sk-AnT-aPi03-qtest7F3A9c2e1b5d-zQ8W", mask},
        {"reversed", "(w8qZ-d5b1e2c9a3f7TSETQ-30ipa-tna-ks)", "(" + mask + ")"},
        {"JSON escapes", "key \"" + escaped + "\" refused", "key \"" + mask + "\" refused"},
        {"JSON escapes escaped once more", "\"reason\": \"" + escapedTwice + "\"", "\"reason\": \"" + mask + "\""},
        {"JSON escapes mixed with plain", "\\u0073\\u006b-ant-api03-QTEST7f3a9c2e1b5d-Zq8w", mask},
        {"first half", "starts sk-ant-api03-QTEST.", "starts " + mask + "."},
        {"second half", "ends EST7f3a9c2e1b5d-Zq8w.", "ends " + mask + "."},
        {"sixteen characters", "QTEST7f3a9c2e1b5", mask},
        {"fifteen characters", "QTEST7f3a9c2e1b", "QTEST7f3a9c2e1b"},
        // base64 of the key, and of the key after one and two other bytes
        // (the characters that also hold those bytes' bits stay).
        {"base64", "Basic c2stYW50LWFwaTAzLVFURVNUN2YzYTljMmUxYjVkLVpxOHc=", "Basic " + mask + "c="},
        {"base64 after one byte", "eHNrLWFudC1hcGkwMy1RVEVTVDdmM2E5YzJlMWI1ZC1acTh3", "eH" + mask},
        {"base64 after two bytes", "eHlzay1hbnQtYXBpMDMtUVRFU1Q3ZjNhOWMyZTFiNWQtWnE4dw==", "eHl" + mask + "w=="},
        {"two forms in one text", key + " and " + "SK-ANT-API03-QTEST7F3A9C2E1B5D-ZQ8W", mask + " and " + mask},
        {"nothing of the key", "no key here \\u00e9 \\q \\", "no key here \\u00e9 \\q \\"},
    };
    for (const Case& c : cases) EXPECT_EQ(OwnKeyRedaction::redact(c.in, key), c.out) << c.what;
}

class OwnKeyCredentialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ownkey-credentials-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& bytes, mode_t mode) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), mode);
        return path;
    }

    // The failure of a load, or none when it succeeded.
    static std::optional<OwnKeyCredentials::Error> failureOf(const std::map<std::string, std::string>& env,
                                                             const fs::path& file) {
        try {
            OwnKeyCredentials::load(env, file);
        } catch (const OwnKeyCredentials::Error& e) {
            return e;
        }
        return std::nullopt;
    }

    fs::path dir_;
};

TEST_F(OwnKeyCredentialsTest, KeyFilePath) {
    EXPECT_EQ(OwnKeyCredentials::keyFile("/home/ann"), fs::path("/home/ann/.config/quorlat-check/anthropic-api-key"));
}

TEST_F(OwnKeyCredentialsTest, EnvironmentFirstBlankIgnored) {
    const fs::path file = write("key", "from-file\n", 0600);
    EXPECT_EQ(OwnKeyCredentials::load({{"ANTHROPIC_API_KEY", " from-env\n"}}, file), "from-env");
    EXPECT_EQ(OwnKeyCredentials::load({{"ANTHROPIC_API_KEY", " \n\t"}}, file), "from-file");
    EXPECT_EQ(OwnKeyCredentials::load({{"OTHER", "x"}}, file), "from-file");
}

TEST_F(OwnKeyCredentialsTest, KeyFileTable) {
    using F = OwnKeyCredentials::Failure;
    struct Case {
        const char* name;
        std::string bytes;
        mode_t mode;
        std::optional<F> failure;
        std::string result;
        std::string mode_text;
    };
    const Case cases[] = {
        {"owner read-write", std::string(testAPIKey) + "\n", 0600, std::nullopt, testAPIKey, ""},
        {"owner read-only", "k1\r\n", 0400, std::nullopt, "k1", ""},
        {"owner rwx", "k2", 0700, std::nullopt, "k2", ""},
        {"group and others read", "secret", 0644, F::tooOpen, "", "644"},
        {"others only", "secret", 0604, F::tooOpen, "", "604"},
        {"group write", "secret", 0620, F::tooOpen, "", "620"},
        {"only a newline", "\n", 0600, F::empty, "", ""},
        {"nothing", "", 0600, F::empty, "", ""},
        {"not UTF-8", "ke\xFFy", 0600, F::unreadable, "", ""},
        {"too large", std::string(OwnKeyCredentials::maxKeyFileBytes + 1, 'k'), 0600, F::unreadable, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = write("key", c.bytes, c.mode);
        if (!c.failure) {
            EXPECT_EQ(OwnKeyCredentials::load({}, path), c.result);
            continue;
        }
        auto failure = failureOf({}, path);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->failure(), *c.failure);
        EXPECT_EQ(failure->path(), path.string());
        EXPECT_EQ(failure->mode(), c.mode_text);
        // A refused file's contents never reach the message.
        EXPECT_EQ(std::string(failure->what()).find("secret"), std::string::npos);
    }
}

TEST_F(OwnKeyCredentialsTest, Messages) {
    const fs::path open = write("key", "secret", 0644);
    auto tooOpen = failureOf({}, open);
    ASSERT_TRUE(tooOpen);
    EXPECT_EQ(std::string(tooOpen->what()), open.string() + " の権限が 644 です。持ち主だけが読めるように `chmod 600 " +
                                                open.string() + "` にしてください(読みませんでした)");
    auto missing = failureOf({{"ANTHROPIC_API_KEY", "  "}}, dir_ / "none");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->failure(), OwnKeyCredentials::Failure::missing);
    EXPECT_EQ(std::string(missing->what()), "API キーがありません: 環境変数 ANTHROPIC_API_KEY か " +
                                                (dir_ / "none").string() + "(権限 600)に置いてください");
    const fs::path empty = write("empty", " \n", 0600);
    EXPECT_EQ(std::string(failureOf({}, empty)->what()), empty.string() + " が空です");
    const fs::path bad = write("bad", "\xC3", 0600);
    EXPECT_EQ(std::string(failureOf({}, bad)->what()), bad.string() + " を読めません");
}

TEST_F(OwnKeyCredentialsTest, LinksFifosAndFolders) {
    const fs::path target = write("target", "linked-key\n", 0600);
    const fs::path link = dir_ / "link";
    fs::create_symlink(target, link);
    EXPECT_EQ(OwnKeyCredentials::load({}, link), "linked-key");

    // Judged by the target's permissions; the message names the link.
    ::chmod(target.c_str(), 0640);
    auto open = failureOf({}, link);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->failure(), OwnKeyCredentials::Failure::tooOpen);
    EXPECT_EQ(open->path(), link.string());
    EXPECT_EQ(open->mode(), "640");

    const fs::path dangling = dir_ / "dangling";
    fs::create_symlink(dir_ / "gone", dangling);
    EXPECT_EQ(failureOf({}, dangling)->failure(), OwnKeyCredentials::Failure::missing);

    // A FIFO with no writer would block a plain read forever.
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failureOf({}, fifo)->failure(), OwnKeyCredentials::Failure::unreadable);

    const fs::path folder = dir_ / "folder";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(failureOf({}, folder)->failure(), OwnKeyCredentials::Failure::unreadable);
}

}  // namespace
