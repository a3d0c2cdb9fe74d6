// The zip reader on archives Debian ships and on archives made here, with
// every field the reader trusts set wrong in turn.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CheckCore/Readers/Inflate.h"
#include "CheckCore/Readers/ZipArchive.h"
#include "tests/Support/ZipFixture.h"

namespace fs = std::filesystem;
using CheckCore::ZipArchive;
using Failure = ZipArchive::Failure;
using ZipFixture::archive;
using ZipFixture::deflated;
using ZipFixture::stored;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename F>
std::optional<Failure> failureOf(F&& f) {
    try {
        f();
    } catch (const QuorlatSupport::Error<Failure>& e) {
        return e.failure();
    }
    return std::nullopt;
}

std::string message(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::vector<std::string> names(const std::vector<ZipArchive::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// Every file an archive walk delivers, name and bytes.
std::vector<std::pair<std::string, std::string>> walk(std::string_view zip) {
    std::vector<std::pair<std::string, std::string>> out;
    ZipArchive::forEachFile(
        zip, [&](const std::string& name, std::string bytes) { out.emplace_back(name, std::move(bytes)); });
    return out;
}

// The CRC-32 each central-directory record gives (the reader itself
// verifies none; the tests use it to prove the bytes are the archiver's).
std::vector<std::uint32_t> directoryCRCs(std::string_view zip, const std::vector<ZipArchive::Entry>& entries) {
    std::vector<std::uint32_t> out;
    std::size_t end = zip.rfind(std::string_view("PK\x05\x06", 4));
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned char>(zip[at]) | (static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
    };
    std::size_t at = u32(end + 16);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out.push_back(u32(at + 16));
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    return out;
}

}  // namespace

// Jar files of Debian's Maven repository and a Word file from fonts-lmodern:
// every file is delivered with the bytes its archiver recorded (CRC-32).
TEST(ZipArchive, ReadsArchivesDebianShips) {
    std::vector<fs::path> archives;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator("/usr/share/maven-repo", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".jar" && it->is_regular_file(ec) && !it->is_symlink(ec))
            archives.push_back(it->path());
    const fs::path docx = "/usr/share/texmf/doc/fonts/lm-math/test-word-latinmodern_math.docx";
    if (fs::exists(docx)) archives.push_back(docx);
    if (archives.empty()) GTEST_SKIP() << "no jar or docx files installed";
    std::size_t files = 0;
    for (const fs::path& path : archives) {
        const std::string zip = readAll(path);
        const auto entries = ZipArchive::entries(zip);
        ASSERT_FALSE(entries.empty()) << path;
        const auto crcs = directoryCRCs(zip, entries);
        std::size_t i = 0;
        std::size_t delivered = 0;
        ZipArchive::forEachFile(zip, [&](const std::string& name, std::string bytes) {
            while (entries[i].name != name) ++i;  // folders are skipped
            EXPECT_EQ(bytes.size(), entries[i].uncompressedSize) << path << ": " << name;
            EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())), crcs[i])
                << path << ": " << name;
            ++i;
            ++delivered;
        });
        files += delivered;
    }
    EXPECT_GT(files, 0u);
    if (fs::exists(docx)) {
        const std::string xml = ZipArchive::file("word/document.xml", readAll(docx));
        EXPECT_NE(xml.find("<w:body>"), std::string::npos);
    }
}

TEST(ZipArchive, ListsTheDirectoryInOrder) {
    const std::string zip = archive({deflated("word/document.xml", "<w:document/>"), stored("figures/", ""),
                                     stored("caf\xe9.txt", "latin-1 name")});
    const auto entries = ZipArchive::entries(zip);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"word/document.xml", "figures/", "caf\xef\xbf\xbd.txt"}));
    EXPECT_EQ(entries[0].method, 8);
    EXPECT_EQ(entries[0].uncompressedSize, 13u);
    EXPECT_EQ(entries[0].localHeaderOffset, 0u);
    EXPECT_EQ(entries[2].method, 0);
    EXPECT_EQ(entries[2].compressedSize, 12u);
    // Folders are listed but not walked.
    const auto files = walk(zip);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], std::make_pair(std::string("word/document.xml"), std::string("<w:document/>")));
    EXPECT_EQ(files[1].second, "latin-1 name");
}

TEST(ZipArchive, EmptyArchiveHasNoEntries) {
    const std::string zip = archive({});
    EXPECT_EQ(zip.size(), 22u);
    EXPECT_TRUE(ZipArchive::entries(zip).empty());
    EXPECT_TRUE(walk(zip).empty());
    EXPECT_EQ(failureOf([&] { ZipArchive::file("word/document.xml", zip); }), Failure::entryMissing);
}

TEST(ZipArchive, CommentUpToTheLimitIsRead) {
    const std::string longest = archive({stored("a.txt", "A")}, std::string(65'535, 'c'));
    EXPECT_EQ(ZipArchive::file("a.txt", longest), "A");
    // One byte more after the end record than a comment can hold.
    EXPECT_EQ(failureOf([&] { ZipArchive::entries(longest + "x"); }), Failure::notZip);
    // The end record nearest to the end counts: a comment holding an end
    // record's signature does not hide the real one.
    const std::string tricky = archive({stored("b.txt", "B")}, std::string("PK\x05\x06", 4) + std::string(40, '\0'));
    EXPECT_EQ(failureOf([&] { ZipArchive::entries(tricky); }), std::nullopt);
}

TEST(ZipArchive, MissingEntryIsNamed) {
    const std::string zip = archive({deflated("word/document.xml", "<x/>")});
    EXPECT_EQ(failureOf([&] { ZipArchive::file("word/missing.xml", zip); }), Failure::entryMissing);
    EXPECT_NE(message([&] { ZipArchive::file("word/missing.xml", zip); }).find("word/missing.xml"), std::string::npos);
    EXPECT_EQ(ZipArchive::file("word/document.xml", zip), "<x/>");
}

TEST(ZipArchive, DamagedArchives) {
    const std::string good = archive({deflated("a.xml", std::string(3000, 'a')), stored("b.txt", "bee")});
    const std::size_t end = good.size() - 22;
    const std::size_t directory =
        static_cast<unsigned char>(good[end + 16]) | (static_cast<unsigned char>(good[end + 17]) << 8);
    auto patched = [&](std::size_t at, std::string_view bytes) {
        std::string z = good;
        z.replace(at, bytes.size(), bytes);
        return z;
    };
    struct Case {
        const char* name;
        std::string zip;
        std::string entry;
        Failure failure;
    };
    const std::vector<Case> cases{
        {"shorter than an end record", "PK\x05\x06", "a.xml", Failure::notZip},
        {"no end record", std::string(100, 'z'), "a.xml", Failure::notZip},
        {"directory offset past the end", patched(end + 16, std::string("\xff\xff\xff\x7f", 4)), "a.xml",
         Failure::corrupt},
        {"directory offset at the largest value", patched(end + 16, std::string("\xff\xff\xff\xff", 4)), "a.xml",
         Failure::corrupt},
        {"more records than written", patched(end + 10, std::string("\x03\x00", 2)), "a.xml", Failure::corrupt},
        {"wrong directory signature", patched(directory, "PK\x01\x09"), "a.xml", Failure::corrupt},
        {"name past the end", patched(directory + 28, std::string("\xff\xff", 2)), "a.xml", Failure::corrupt},
        {"local header offset past the end", patched(directory + 42, std::string("\xf0\xff\xff\xff", 4)), "a.xml",
         Failure::corrupt},
        {"wrong local signature", patched(0, "PK\x03\x09"), "a.xml", Failure::corrupt},
        {"data past the end", patched(directory + 20, std::string("\xff\xff\xff\xff", 4)), "a.xml", Failure::corrupt},
        {"deflated data larger than declared", patched(directory + 24, std::string("\x10\x00\x00\x00", 4)), "a.xml",
         Failure::corrupt},
        {"declared above the entry limit", patched(directory + 24, std::string("\x01\x00\x00\x04", 4)), "a.xml",
         Failure::tooLarge},
        {"method 12", patched(directory + 10, std::string("\x0c\x00", 2)), "a.xml", Failure::unsupportedMethod},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf([&] { ZipArchive::file(c.entry, c.zip); }), c.failure) << c.name;
        EXPECT_EQ(failureOf([&] { walk(c.zip); }), c.failure) << c.name;
    }
}

TEST(ZipArchive, UnsupportedMethodIsListedAndFailsOnlyWhenExtracted) {
    ZipFixture::File odd = stored("odd.bin", "xyz");
    odd.method = 12;
    const std::string zip = archive({stored("first.txt", "1"), odd});
    const auto entries = ZipArchive::entries(zip);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].method, 12);
    EXPECT_EQ(ZipArchive::file("first.txt", zip), "1");
    EXPECT_NE(message([&] { ZipArchive::file("odd.bin", zip); }).find("method 12"), std::string::npos);
    // The walk delivers the file before the failing one.
    std::vector<std::string> seen;
    EXPECT_EQ(
        failureOf([&] { ZipArchive::forEachFile(zip, [&](const std::string& n, std::string) { seen.push_back(n); }); }),
        Failure::unsupportedMethod);
    EXPECT_EQ(seen, std::vector<std::string>{"first.txt"});
}

TEST(ZipArchive, DamagedDeflateStreamKeepsItsOwnFailure) {
    ZipFixture::File bad = stored("bad.xml", std::string("\x07\x00\x00", 3));  // block type 3
    bad.method = 8;
    const std::string zip = archive({bad});
    try {
        ZipArchive::file("bad.xml", zip);
        FAIL() << "no failure";
    } catch (const QuorlatSupport::Error<CheckCore::Inflate::Failure>& e) {
        EXPECT_EQ(e.failure(), CheckCore::Inflate::Failure::badBlock);
    }
}

TEST(ZipArchive, ShorterDeflateOutputThanDeclaredIsAccepted) {
    ZipFixture::File f = deflated("short.txt", "only this");
    f.uncompressedSize = 1000;
    EXPECT_EQ(ZipArchive::file("short.txt", archive({f})), "only this");
}

TEST(ZipArchive, EntrySizeLimit) {
    const std::string big(ZipArchive::maxEntrySize, 'z');
    const std::string zip =
        archive({{"big.txt", ZipFixture::deflateRaw(big, 1, Z_RLE), 8, static_cast<std::uint32_t>(big.size())}});
    EXPECT_EQ(ZipArchive::file("big.txt", zip).size(), ZipArchive::maxEntrySize);
    // A stored entry is measured by the data it holds, whatever it declares.
    ZipFixture::File storedBig = stored("stored.bin", big + "!");
    storedBig.uncompressedSize = 10;
    EXPECT_EQ(failureOf([&] { ZipArchive::file("stored.bin", archive({storedBig})); }), Failure::tooLarge);
}

TEST(ZipArchive, WalkChecksTheTotalBeforeExtracting) {
    // Four entries declaring 64 MiB each (their streams decode to a few
    // bytes, which is accepted) sum to exactly the limit.
    std::vector<ZipFixture::File> files;
    for (int i = 0; i < 4; ++i) {
        ZipFixture::File f = deflated("part" + std::to_string(i), "tiny");
        f.uncompressedSize = static_cast<std::uint32_t>(ZipArchive::maxEntrySize);
        files.push_back(f);
    }
    EXPECT_EQ(walk(archive(files)).size(), 4u);
    ZipFixture::File one = deflated("one-more", "x");
    files.push_back(one);
    int called = 0;
    EXPECT_EQ(
        failureOf([&] { ZipArchive::forEachFile(archive(files), [&](const std::string&, std::string) { ++called; }); }),
        Failure::tooLarge);
    EXPECT_EQ(called, 0);
}

// Many directory records may point at one entry's data: the walk must not
// deliver more than the archive limit, whatever the records declare.
TEST(ZipArchive, RecordsSharingOneEntryCannotPassTheTotal) {
    const std::string megabytes(8 * 1024 * 1024, 'm');
    struct Case {
        const char* name;
        ZipFixture::File file;
        std::optional<std::uint32_t> declared;
    };
    const std::vector<Case> cases{
        {"stored, declaring nothing", stored("s.bin", megabytes), 0},
        {"stored, declaring its size", stored("s.bin", megabytes), std::nullopt},
        {"deflated, declaring its size", deflated("d.bin", megabytes), std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<ZipFixture::Record> records(33, ZipFixture::Record{0, c.declared, std::nullopt});  // 264 MiB
        int called = 0;
        EXPECT_EQ(failureOf([&] {
                      ZipArchive::forEachFile(archive({c.file}, {}, records),
                                              [&](const std::string&, std::string) { ++called; });
                  }),
                  Failure::tooLarge)
            << c.name;
        EXPECT_EQ(called, 0) << c.name;
        records.resize(32);  // 256 MiB: delivered in full
        std::uint64_t delivered = 0;
        ZipArchive::forEachFile(archive({c.file}, {}, records),
                                [&](const std::string&, std::string b) { delivered += b.size(); });
        EXPECT_EQ(delivered, ZipArchive::maxTotalSize) << c.name;
    }
}

TEST(ZipArchive, WalkPassesOnTheBodysFailure) {
    const std::string zip = archive({stored("a", "1"), stored("b", "2"), stored("c", "3")});
    std::vector<std::string> seen;
    EXPECT_THROW(ZipArchive::forEachFile(zip,
                                         [&](const std::string& name, std::string) {
                                             seen.push_back(name);
                                             if (name == "b") throw std::runtime_error("stop");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}
