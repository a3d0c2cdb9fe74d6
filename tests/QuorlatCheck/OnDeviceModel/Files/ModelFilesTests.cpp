// The model file on disk: digest in chunks, installed test, stale parts,
// free space and the checked installation.
#include <sys/stat.h>
#include <sys/xattr.h>
#include "tests/Support/Files.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "CheckCore/Text/SHA256Digest.h"
#include "QuorlatCheck/OnDeviceModel/Files/ModelDownloader.h"
#include "QuorlatCheck/OnDeviceModel/Files/ModelFiles.h"
#include "QuorlatSupport/Cancellation.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using namespace QuorlatCheck;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

std::string bytes(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xff);
    return s;
}

}  // namespace

// Chunk sizes that divide the file, leave a tail, or exceed it all give the
// one-shot digest.
TEST(ModelFiles, DigestInChunksMatchesWholeFile) {
    TestSupport::TempFolder folder("quorlat-model");
    const std::string content = bytes(100'003);
    writeFile(folder.path() / "f", content);
    const std::string expected = CheckCore::SHA256Digest::hex(content);
    for (std::size_t chunk : {1u << 10, 100'003u, 4096u * 25, 1u << 20})
        EXPECT_EQ(sha256Hex(folder.path() / "f", chunk, {}), expected) << chunk;
    writeFile(folder.path() / "empty", "");
    EXPECT_EQ(sha256Hex(folder.path() / "empty", 64, {}), CheckCore::SHA256Digest::hex(""));
    EXPECT_THROW(sha256Hex(folder.path() / "missing", 64, {}), std::system_error);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(sha256Hex(folder.path() / "f", 1024, stop.get_token()), QuorlatSupport::Cancelled);
}

// Only the exact size counts, tried on sparse files of the real model size.
TEST(ModelFiles, InstalledTestWantsTheExactSize) {
    TestSupport::TempFolder folder("quorlat-model");
    const std::uint64_t size = 2'497'281'120;
    const fs::path file = folder.path() / "model.gguf";
    EXPECT_FALSE(isModelInstalled(file, size));
    for (auto [length, installed] : {std::pair{size - 1, false}, {size, true}, {size + 1, false}}) {
        writeFile(file, "");
        fs::resize_file(file, length);
        EXPECT_EQ(isModelInstalled(file, size), installed) << length;
    }
}

TEST(ModelFiles, StalePartFilesGoOthersStay) {
    TestSupport::TempFolder folder("quorlat-model");
    const std::string part = newPartFileName();
    EXPECT_TRUE(part.starts_with("judge-model-") && part.ends_with(".gguf.part") && part.size() == 12 + 36 + 10)
        << part;
    EXPECT_NE(part, newPartFileName());
    for (const char* name : {"judge-model-1b4e28ba-2fa1-11d2-883f-0016d3cca427.gguf.part", "judge-model-x.gguf.part",
                             "judge-model-.gguf.part", "model.gguf", "judge-model-x.gguf", "other.gguf.part"})
        writeFile(folder.path() / name, "x");
    removeStalePartFiles(folder.path());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left,
              (std::set<std::string>{"judge-model-.gguf.part", "model.gguf", "judge-model-x.gguf", "other.gguf.part"}));
}

// A folder not made yet is measured on its nearest existing parent.
TEST(ModelFiles, FreeSpaceOfAFolderNotYetMade) {
    TestSupport::TempFolder folder("quorlat-model");
    const auto here = freeSpace(folder.path());
    ASSERT_TRUE(here.has_value());
    const auto deeper = freeSpace(folder.path() / "QuorlatCheck" / "models");
    ASSERT_TRUE(deeper.has_value());
    EXPECT_NEAR(double(*deeper), double(*here), 64.0 * 1024 * 1024);
    EXPECT_FALSE(fs::exists(folder.path() / "QuorlatCheck"));
}

// A wrong size or digest installs nothing and leaves the earlier model as it
// was; a right one replaces it with mode 0644. The download is gone either way.
TEST(ModelFiles, InstallOnlyAfterSizeAndDigest) {
    TestSupport::TempFolder folder("quorlat-model");
    const std::string good = bytes(5000, 2);
    const std::string earlier = bytes(5000, 3);
    const JudgeModelDownload model{"https://example.org/m.gguf", "m.gguf", good.size(),
                                   CheckCore::SHA256Digest::hex(good)};
    const fs::path target = folder.path() / "m.gguf";
    const fs::path part = folder.path() / newPartFileName();
    writeFile(target, earlier);

    for (const std::string& wrong : {bytes(5000, 9), good + "x", good.substr(1)}) {
        writeFile(part, wrong);
        try {
            verifyAndInstall(part, target, model, {}, 1024);
            ADD_FAILURE() << "installed a wrong file";
        } catch (const ModelDownloader::Error& error) {
            EXPECT_EQ(error.failure, ModelDownloader::Failure::checksum);
        }
        EXPECT_FALSE(fs::exists(part));
        EXPECT_EQ(readFile(target), earlier);
    }

    writeFile(part, good);
    ::chmod(part.c_str(), 0600);
    verifyAndInstall(part, target, model, {}, 1024);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(readFile(target), good);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(ModelFiles, DigestMustBeSixtyFourLowerHexDigits) {
    const std::string good = CheckCore::SHA256Digest::hex("x");
    std::string upper = good;
    upper[0] = 'A';
    upper[1] = 'B';
    for (auto [digest, valid] : {std::pair<std::string, bool>{good, true},
                                 {"", false},
                                 {good.substr(1), false},
                                 {good + "0", false},
                                 {upper, false},
                                 {std::string(64, 'g'), false}})
        EXPECT_EQ((JudgeModelDownload{"", "", 1, digest}.hasValidDigest()), valid) << digest;
}
