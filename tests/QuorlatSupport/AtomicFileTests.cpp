#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "QuorlatSupport/AtomicFile.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using QuorlatSupport::AtomicFile;

TEST(AtomicFile, WritesReplacesAndKeepsTheMode) {
    TestSupport::TempFolder dir("quorlat-atomic");
    fs::path file = dir.path() / "trail.json";
    AtomicFile::write(file, "one");
    EXPECT_EQ(*AtomicFile::read(file), "one");
    ::chmod(file.c_str(), 0600);
    AtomicFile::write(file, "two");
    EXPECT_EQ(*AtomicFile::read(file), "two");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, ReadsOnlyRegularFilesWithinTheCap) {
    TestSupport::TempFolder dir("quorlat-atomic");
    EXPECT_FALSE(AtomicFile::read(dir.path() / "missing").has_value());
    fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        AtomicFile::read(fifo);
        FAIL();
    } catch (const AtomicFile::Error& e) {
        EXPECT_EQ(e.failure(), AtomicFile::Failure::notRegularFile);
    }
    AtomicFile::write(dir.path() / "big", std::string(100, 'x'));
    try {
        AtomicFile::read(dir.path() / "big", 99);
        FAIL();
    } catch (const AtomicFile::Error& e) {
        EXPECT_EQ(e.failure(), AtomicFile::Failure::tooLarge);
    }
}

TEST(AtomicFile, MoveAsideKeepsTheOldContentUnderADatedName) {
    TestSupport::TempFolder dir("quorlat-atomic");
    fs::path file = dir.path() / "x.json";
    AtomicFile::write(file, "damaged");
    auto now = std::chrono::system_clock::from_time_t(1797408000);  // 2026-12-16 08:00:00 UTC
    fs::path first = AtomicFile::moveAside(file, now);
    EXPECT_EQ(first.filename(), "x.json.unreadable-20261216-080000");
    EXPECT_FALSE(fs::exists(file));
    AtomicFile::write(file, "damaged again");
    fs::path second = AtomicFile::moveAside(file, now);
    EXPECT_EQ(second.filename(), "x.json.unreadable-20261216-080000-2");
    EXPECT_EQ(*AtomicFile::read(first), "damaged");
}

// A writer killed at arbitrary points leaves either the old or the new file,
// never a partial one.
TEST(AtomicFile, AKilledWriterLeavesOldOrNew) {
    TestSupport::TempFolder dir("quorlat-atomic");
    fs::path file = dir.path() / "trail.json";
    const std::string oldContent(200000, 'o');
    const std::string newContent(300000, 'n');
    for (int round = 0; round < 20; ++round) {
        AtomicFile::write(file, oldContent);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                AtomicFile::write(file, newContent);
                AtomicFile::write(file, oldContent);
            }
        }
        ::usleep(1000 * (1 + round % 7));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::string now = *AtomicFile::read(file);
        EXPECT_TRUE(now == oldContent || now == newContent) << "partial file of " << now.size() << " bytes";
    }
}
