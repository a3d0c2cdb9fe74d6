// Unpacking zip archives of manuscript projects: what is written, what is
// skipped, hostile archives that must write nothing outside the destination
// and leave the previous tree as it was, and unpacks that meet.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CheckCore/Readers/TextFile.h"
#include "QuorlatCheck/Manuscripts/OpenableTypes.h"
#include "QuorlatCheck/Manuscripts/ZipUnpacker.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/ZipFixture.h"

namespace fs = std::filesystem;
using QuorlatCheck::ZipUnpacker;

namespace {

// Every item below `root` as "path" for files (with their content after
// "=") and "path/" for folders, sorted.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> items;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            items[name] = "@link";
        else if (it->is_directory())
            items[name + "/"] = "";
        else
            items[name] = CheckCore::TextFile::bytes(it->path());
    }
    return items;
}

std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<ZipFixture::File> files;
    for (const auto& [name, content] : entries) files.push_back(ZipFixture::deflated(name, content));
    return ZipFixture::archive(files);
}

// A work folder with the archive "in.zip" and the destination "source".
struct Work {
    TestSupport::TempFolder folder{"quorlat-unpack"};
    fs::path archive = folder / "in.zip";
    fs::path destination = folder / "work" / "source";

    void unpack(const std::string& bytes) {
        folder.write("in.zip", bytes);
        ZipUnpacker::unpack(archive, destination);
    }
};

}  // namespace

TEST(ZipUnpacker, WritesFilesAndSkipsResourceForks) {
    Work work;
    work.unpack(archiveOf({{"project/main.tex", "main"},
                           {"__MACOSX/project/._main.tex", "fork"},
                           {"sub/._notes.tex", "fork"},
                           {"._paper.tex", "fork"},
                           {"a/..b.tex", "dots"},
                           {"deep//er/./x.bib", "bib"},
                           {"folder/", ""}}));
    EXPECT_EQ(tree(work.destination), (std::map<std::string, std::string>{{"a/", ""},
                                                                          {"a/..b.tex", "dots"},
                                                                          {"deep/", ""},
                                                                          {"deep/er/", ""},
                                                                          {"deep/er/x.bib", "bib"},
                                                                          {"project/", ""},
                                                                          {"project/main.tex", "main"}}));
}

TEST(ZipUnpacker, ArchivesWithoutFilesLeaveAnEmptyFolderAndReplaceThePreviousTree) {
    Work work;
    work.unpack(archiveOf({{"old/paper.tex", "old"}, {"old.bib", "old"}}));
    ASSERT_EQ(tree(work.destination).size(), 3u);
    for (const std::string& bytes : {ZipFixture::archive({}), ZipFixture::archive({ZipFixture::stored("only/", "")})}) {
        work.unpack(bytes);
        EXPECT_TRUE(fs::is_directory(work.destination));
        EXPECT_TRUE(tree(work.destination).empty());
    }
    work.unpack(archiveOf({{"new.tex", "new"}}));
    EXPECT_EQ(tree(work.destination), (std::map<std::string, std::string>{{"new.tex", "new"}}));
}

// Each hostile archive fails; the previous tree stays exactly as it was and
// nothing else appears anywhere in the work folder, not even a leftover
// temporary folder (the lock file beside the destination is all).
TEST(ZipUnpacker, HostileArchivesWriteNothingAndKeepThePreviousTree) {
    enum class Expect { unsafePath, zipFailure, readFailure };
    struct Case {
        std::string what;
        std::function<void(Work&)> make;  // writes in.zip (or something in its place)
        Expect expect;
        std::string unsafeName;
    };
    auto archive = [](std::vector<std::pair<std::string, std::string>> entries) {
        return [entries](Work& w) { w.folder.write("in.zip", archiveOf(entries)); };
    };
    const std::vector<Case> cases = {
        {"parent escape", archive({{"ok.tex", "x"}, {"../evil.tex", "x"}}), Expect::unsafePath, "../evil.tex"},
        {"inner parent", archive({{"a/../b.tex", "x"}}), Expect::unsafePath, "a/../b.tex"},
        {"absolute", archive({{"/etc/evil", "x"}}), Expect::unsafePath, "/etc/evil"},
        {"backslash", archive({{"a\\b.tex", "x"}}), Expect::unsafePath, "a\\b.tex"},
        {"backslash escape", archive({{"..\\..\\evil.tex", "x"}}), Expect::unsafePath, "..\\..\\evil.tex"},
        {"NUL in the name", archive({{std::string("a.tex\0/../../x", 14), "x"}}), Expect::unsafePath,
         std::string("a.tex\0/../../x", 14)},
        {"the same file twice", archive({{"a.tex", "1"}, {"a.tex", "2"}}), Expect::unsafePath, "a.tex"},
        {"a file where a folder must go", archive({{"a", "1"}, {"a/b.tex", "2"}}), Expect::unsafePath, "a/b.tex"},
        {"a folder where a file must go", archive({{"a/b.tex", "1"}, {"a", "2"}}), Expect::unsafePath, "a"},
        {"the destination itself", archive({{".", "x"}}), Expect::unsafePath, "."},
        {"an empty name", archive({{"", "x"}}), Expect::unsafePath, ""},
        {"not a zip", [](Work& w) { w.folder.write("in.zip", "just some text, no zip at all"); }, Expect::zipFailure,
         ""},
        {"damaged",
         [](Work& w) {
             w.folder.write("in.zip", archiveOf({{"a.tex", "x"}}).substr(5));
         },
         Expect::zipFailure, ""},
        {"oversize in all",
         [](Work& w) {
             std::vector<ZipFixture::File> files{ZipFixture::stored("a.tex", "x")};
             std::vector<ZipFixture::Record> directory;
             for (int i = 0; i < 5; ++i) directory.push_back({0, 60'000'000u, {}});
             w.folder.write("in.zip", ZipFixture::archive(files, {}, directory));
         },
         Expect::zipFailure, ""},
        {"missing archive", [](Work&) {}, Expect::readFailure, ""},
        {"a folder in the archive's place", [](Work& w) { fs::create_directory(w.archive); }, Expect::readFailure, ""},
    };
    for (const Case& c : cases) {
        Work work;
        work.unpack(archiveOf({{"keep/main.tex", "previous"}, {"refs.bib", "previous"}}));
        fs::remove(work.archive);
        const auto before = tree(work.folder.path());
        c.make(work);
        std::optional<Expect> got;
        std::string name;
        try {
            ZipUnpacker::unpack(work.archive, work.destination);
        } catch (const ZipUnpacker::UnsafePath& e) {
            got = Expect::unsafePath;
            name = e.name();
        } catch (const QuorlatSupport::Error<CheckCore::ZipArchive::Failure>&) {
            got = Expect::zipFailure;
        } catch (const QuorlatSupport::Error<CheckCore::TextFile::Failure>&) {
            got = Expect::readFailure;
        }
        EXPECT_EQ(got, c.expect) << c.what;
        EXPECT_EQ(name, c.unsafeName) << c.what;
        auto after = tree(work.folder.path());
        std::error_code ignored;
        after.erase("in.zip");
        after.erase("in.zip/");
        EXPECT_EQ(after, before) << c.what;
    }
}

// A link planted where an entry's folder goes is never followed.
TEST(ZipUnpacker, WritesNoEntryThroughALink) {
    TestSupport::TempFolder outside("quorlat-outside");
    Work work;
    fs::create_directories(work.destination.parent_path());
    const fs::path unpacked = work.destination.parent_path() / "unpacked";
    fs::create_directory(unpacked);
    fs::create_directory_symlink(outside.path(), unpacked / "link");
    EXPECT_THROW(ZipUnpacker::writeEntry("link/evil.tex", "x", unpacked), ZipUnpacker::UnsafePath);
    fs::create_symlink(outside / "target.tex", unpacked / "file.tex");
    EXPECT_THROW(ZipUnpacker::writeEntry("file.tex", "x", unpacked), ZipUnpacker::UnsafePath);
    EXPECT_TRUE(tree(outside.path()).empty());
}

// Unpacks into one destination from several threads: each ends with one
// whole tree in place, and no temporary folder is left.
TEST(ZipUnpacker, UnpacksIntoOneDestinationDoNotMix) {
    Work work;
    TestSupport::TempFolder archives("quorlat-archives");
    std::vector<std::map<std::string, std::string>> trees;
    std::vector<fs::path> paths;
    for (int i = 0; i < 4; ++i) {
        std::vector<std::pair<std::string, std::string>> entries;
        std::map<std::string, std::string> expected;
        for (int f = 0; f < 30; ++f) {
            const std::string name = "v" + std::to_string(i) + "/f" + std::to_string(f) + ".tex";
            entries.emplace_back(name, std::to_string(i));
            expected[name] = std::to_string(i);
        }
        expected["v" + std::to_string(i) + "/"] = "";
        trees.push_back(expected);
        paths.push_back(archives.write("a" + std::to_string(i) + ".zip", archiveOf(entries)));
    }
    std::vector<std::thread> threads;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { ZipUnpacker::unpack(paths[i], work.destination); });
    for (std::thread& t : threads) t.join();
    EXPECT_NE(std::find(trees.begin(), trees.end(), tree(work.destination)), trees.end());
    std::vector<std::string> beside;
    for (const auto& item : fs::directory_iterator(work.destination.parent_path()))
        beside.push_back(item.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{".source.unpack-lock", "source"}));
}

TEST(OpenableTypes, FoldersAndArchivesFirstThenTheDocumentTypes) {
    std::vector<std::string> types;
    for (const QuorlatCheck::OpenableType& type : QuorlatCheck::openableManuscriptTypes())
        types.push_back(type.mimeType);
    EXPECT_EQ(types, (std::vector<std::string>{
                         "inode/directory", "application/zip", "text/x-tex", "text/x-bibtex", "text/markdown",
                         "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "application/pdf",
                         "text/plain"}));
}

TEST(ZipUnpacker, ProgramArchivesKeepExecutableBitsAndRefuseOtherKindsOfEntry) {
    const auto file = [](std::string name, std::string content, std::uint32_t mode) {
        ZipFixture::File made = ZipFixture::deflated(std::move(name), content);
        made.unixMode = mode;
        return made;
    };
    ZipUnpacker::Options options;
    options.keepExecutableBit = true;
    options.onlyFilesAndFolders = true;
    Work work;
    work.folder.write("in.zip", ZipFixture::archive({file("bin/run", "#!/bin/sh\n", 0100750),
                                                     file("lib/data", "data", 0100666), file("plain", "x", 0)}));
    ZipUnpacker::unpack(work.archive, work.destination, options);
    const auto mode = [&](const char* name) {
        return fs::status(work.destination / name).permissions() & fs::perms::all;
    };
    using fs::perms;
    EXPECT_EQ(mode("bin/run"),
              perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
    EXPECT_EQ(mode("lib/data") & (perms::owner_exec | perms::group_exec | perms::others_exec), perms::none);
    EXPECT_EQ(mode("plain") & perms::owner_exec, perms::none);

    // Links, FIFOs, devices and sockets refuse the whole archive; the tree stays.
    const auto before = tree(work.destination);
    for (std::uint32_t kind : {0120000u, 0010000u, 0020000u, 0060000u, 0140000u}) {
        work.folder.write("in.zip",
                          ZipFixture::archive({file("ok", "ok", 0100644), file("odd", "/etc/passwd", kind | 0644)}));
        EXPECT_THROW(ZipUnpacker::unpack(work.archive, work.destination, options), ZipUnpacker::UnsafePath) << kind;
        EXPECT_EQ(tree(work.destination), before);
    }
    // Without the options (manuscript projects) a link entry is a plain file.
    work.folder.write("in.zip", ZipFixture::archive({file("odd", "/etc/passwd", 0120777)}));
    ZipUnpacker::unpack(work.archive, work.destination);
    EXPECT_EQ(tree(work.destination), (std::map<std::string, std::string>{{"odd", "/etc/passwd"}}));
}
