#include <gtest/gtest.h>

#include "CheckCore/Family/FamilyExchange.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextShelf.h"
#include "QuorlatSupport/Json.h"
#include "tests/QuorlatCheck/FamilyTexts/FakeSibling.h"
#include "tests/Support/TempFolder.h"

using namespace CheckCore;
using namespace QuorlatCheck;
using namespace FamilyTesting;
using Status = FamilyTextAnswer::Status;
namespace fs = std::filesystem;

namespace {

FamilyReceivedText received(const FamilyRef& ref, const std::string& contentSha1,
                            const std::optional<std::string>& doi = std::nullopt,
                            const std::string& words = "Sibling text about graphene layers") {
    FamilyPaperText file = paperText(ref, contentSha1, words);
    file.doi = doi;
    return std::get<FamilyReceivedText>(FamilyTextFolder::receivedText(file.encoded(), ref.edition));
}

std::string fileText(const fs::path& path) {
    return FamilyExchange::readInside(path.parent_path(), path.filename(), 1 << 30).bytes;
}

const FamilyRef paperA{"lumsey", "personal", "A"};
const FamilyRef paperB{"ferrowin", "team", "B"};

TEST(FamilyTextShelf, ANewShelfIsEmptyAndWritesNothing) {
    TestSupport::TempFolder temp;
    FamilyTextShelf shelf(temp / "family-texts");
    EXPECT_TRUE(shelf.entries().empty());
    EXPECT_FALSE(shelf.entry(paperA, "10.1234/x"));
    EXPECT_TRUE(shelf.notes("doi:10.1234/x").empty());
    EXPECT_FALSE(shelf.hasText(paperA, sha('a')));
    EXPECT_FALSE(shelf.text(Reference{.key = "k", .familyRef = paperA}));
    shelf.record({{"doi:10.1234/x", {{"lumsey", {Status::pending, "lumsey", onDay(0)}}}}});
    shelf.prune(onDay(0));
    EXPECT_FALSE(fs::exists(temp / "family-texts"));
}

TEST(FamilyTextShelf, StoresATextOncePerFingerprintAndGathersItsDOIs) {
    TestSupport::TempFolder temp;
    FamilyTextShelf shelf(temp / "family-texts");
    EXPECT_TRUE(shelf.store(received(paperA, sha('a'), "10.1234/ZZ"), "not a doi", onDay(0)));
    const auto entry = shelf.entry(paperA, std::nullopt);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->dois, (std::vector<std::string>{"10.1234/zz"}));
    EXPECT_EQ(entry->file, FamilyTextShelf::fileName(paperA));
    const fs::path file = temp / "family-texts" / entry->file;
    EXPECT_EQ(fileText(file), received(paperA, sha('a'), "10.1234/ZZ").data);

    // Same fingerprint: the file is not written again; a new DOI joins the entry.
    fs::remove(file);
    EXPECT_FALSE(shelf.store(received(paperA, sha('a')), "10.1234/AA", onDay(1)));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(shelf.entry(paperA, std::nullopt)->dois, (std::vector<std::string>{"10.1234/aa", "10.1234/zz"}));
    EXPECT_EQ(shelf.entry(paperA, std::nullopt)->receivedAt, onDay(0));
    EXPECT_NE(fileText(temp / "family-texts/index.json").find("10.1234\\/aa"), std::string::npos);
    // The entry stays while its file is gone; a shelf without the decoded
    // text in memory has no text for the paper.
    FamilyTextShelf later(temp / "family-texts");
    EXPECT_FALSE(later.receivedText(Reference{.key = "k", .familyRef = paperA}));
    EXPECT_TRUE(later.entry(paperA, std::nullopt));

    // Another fingerprint replaces file, entry (DOIs only from this call) and cached text.
    EXPECT_TRUE(shelf.store(received(paperA, sha('b'), std::nullopt, "Newer wording"), std::nullopt, onDay(2)));
    EXPECT_TRUE(shelf.entry(paperA, std::nullopt)->dois.empty());
    const auto text = shelf.receivedText(Reference{.key = "k", .familyRef = paperA});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->contentSha1, sha('b'));
    EXPECT_TRUE(text->data.empty());
    EXPECT_NE(text->paper.paragraphs.at(0).text.find("Newer wording"), std::string::npos);

    // A second shelf on the folder reads the index and the file.
    FamilyTextShelf again(temp / "family-texts");
    const auto reread = again.text(Reference{.key = "k", .familyRef = paperA});
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->source, PaperText::Source::quorlat);
}

TEST(FamilyTextShelf, FindsEntriesByRefElseByDOIInRefOrder) {
    TestSupport::TempFolder temp;
    FamilyTextShelf shelf(temp / "family-texts");
    shelf.store(received(paperA, sha('a')), "10.1234/x", onDay(0));
    shelf.store(received(paperB, sha('b')), "10.1234/x", onDay(0));
    EXPECT_EQ(shelf.entry(std::nullopt, "https://doi.org/10.1234/X")->ref, paperB);  // "ferrowin..." sorts first
    EXPECT_EQ(shelf.entry(FamilyRef{"halvick", "personal", "none"}, "10.1234/x")->ref, paperB);
    EXPECT_EQ(shelf.entry(paperA, "10.1234/x")->ref, paperA);
    EXPECT_FALSE(shelf.entry(std::nullopt, "10.1234/y"));
}

TEST(FamilyTextShelf, FileNamesAreBoundedAndDistinct) {
    const FamilyRef longRef{"lumsey", std::string(200, 'l'), "1"};
    EXPECT_EQ(FamilyTextShelf::fileName(longRef).size(), 98u);
    const auto a = FamilyTextShelf::fileName(FamilyRef{"lumsey", "a b", "1"});
    const auto b = FamilyTextShelf::fileName(FamilyRef{"lumsey", "a/b", "1"});
    EXPECT_EQ(a.substr(0, 13), "lumsey_a_b_1-");
    EXPECT_EQ(a.substr(0, 13), b.substr(0, 13));
    EXPECT_NE(a, b);
    EXPECT_EQ(FamilyTextShelf::fileName(FamilyRef{"lumsey", "caf\xC3\xA9", "1"}).substr(0, 13), "lumsey_caf__1");
    // A flag is one character of two scalars: one "_".
    EXPECT_EQ(FamilyTextShelf::fileName(FamilyRef{"lumsey", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAAx", "1"}).substr(0, 12),
              "lumsey__x_1-");
}

TEST(FamilyTextShelf, RecordsFinalAnswersOnly) {
    TestSupport::TempFolder temp;
    FamilyTextShelf shelf(temp / "family-texts");
    const FamilyTextShelf::Note noPDF{Status::noPDF, "lumsey", onDay(0)};
    const FamilyTextShelf::Note notOnDevice{Status::notOnDevice, "ferrowin", onDay(0)};
    shelf.record({{"k", {{"lumsey", noPDF}, {"ferrowin", notOnDevice}}}});
    EXPECT_EQ(shelf.notes("k").size(), 2u);
    const auto written = fs::last_write_time(temp / "family-texts/index.json");
    fs::last_write_time(temp / "family-texts/index.json", written - std::chrono::hours(1));
    shelf.record({{"k", {{"lumsey", noPDF}}}, {"other", {{"lumsey", {Status::pending, "lumsey", onDay(1)}}}}});
    EXPECT_EQ(fs::last_write_time(temp / "family-texts/index.json"), written - std::chrono::hours(1));
    shelf.record({{"k", {{"halvick", {Status::ready, "halvick", onDay(1)}}}}});
    EXPECT_TRUE(shelf.notes("k").empty());
}

TEST(FamilyTextShelf, PrunesAtTheExactAgeAndRemovesStrayItems) {
    TestSupport::TempFolder temp;
    const fs::path folder = temp / "family-texts";
    FamilyTextShelf shelf(folder);
    const auto now = onDay(40);
    const auto keep = now - FamilyTextShelf::keepDuration;
    shelf.store(received(paperA, sha('a')), std::nullopt, keep);
    shelf.store(received(paperB, sha('b')), std::nullopt, keep - std::chrono::seconds(1));
    shelf.record({{"k",
                   {{"lumsey", {Status::noPDF, "lumsey", keep}},
                    {"halvick", {Status::noPDF, "halvick", keep - std::chrono::seconds(1)}}}},
                  {"old", {{"lumsey", {Status::noPDF, "lumsey", keep - std::chrono::seconds(1)}}}}});
    writeFile(folder / "by-hand.txt", "x");
    writeFile(folder / "sub" / "x.json", "x");
    const fs::path oldFile = folder / FamilyTextShelf::fileName(paperB);
    ASSERT_TRUE(fs::exists(oldFile));

    shelf.prune(now);
    EXPECT_TRUE(shelf.entry(paperA, std::nullopt));
    EXPECT_FALSE(shelf.entry(paperB, std::nullopt));
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_TRUE(fs::exists(folder / FamilyTextShelf::fileName(paperA)));
    EXPECT_FALSE(fs::exists(folder / "by-hand.txt"));
    EXPECT_FALSE(fs::exists(folder / "sub"));
    EXPECT_TRUE(fs::exists(folder / "index.json"));
    EXPECT_EQ(shelf.notes("k").size(), 1u);
    EXPECT_TRUE(shelf.notes("old").empty());

    FamilyTextShelf reread(folder);
    EXPECT_EQ(reread.entries().size(), 1u);
}

TEST(FamilyTextShelf, ADamagedIndexIsMovedAsideAndNoTextIsLost) {
    TestSupport::TempFolder temp;
    const fs::path folder = temp / "family-texts";
    {
        FamilyTextShelf shelf(folder);
        shelf.store(received(paperA, sha('a'), "10.1234/x"), std::nullopt, onDay(0));
    }
    writeFile(folder / "index.json", "{\"version\":1,\"texts\":");
    FamilyTextShelf shelf(folder);
    shelf.prune(onDay(1));
    EXPECT_TRUE(fs::exists(folder / FamilyTextShelf::fileName(paperA)));
    const auto entry = shelf.entry(std::nullopt, "10.1234/x");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->contentSha1, sha('a'));
    EXPECT_TRUE(shelf.text(Reference{.key = "k", .familyRef = paperA}));
    int movedAside = 0;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename().string().rfind("index.json.unreadable-", 0) == 0) ++movedAside;
    EXPECT_EQ(movedAside, 1);
}

TEST(FamilyTextShelf, AnEntryNamingAFileOutsideTheShelfIsIgnored) {
    TestSupport::TempFolder temp;
    const fs::path folder = temp / "family-texts";
    writeFile(temp / "victim.json", paperText(paperA, sha('a')).encoded());
    FamilyTextShelf::Index index;
    index.texts.emplace(paperA.description(),
                        FamilyTextShelf::Entry{paperA, "lumsey", sha('a'), {}, {}, {}, "../victim.json", onDay(0)});
    writeFile(folder / "index.json", QuorlatSupport::dumpJson(toJSON(index)));
    FamilyTextShelf shelf(folder);
    EXPECT_FALSE(shelf.entry(paperA, std::nullopt));
    EXPECT_FALSE(shelf.text(Reference{.key = "k", .familyRef = paperA}));
    shelf.prune(onDay(100));
    EXPECT_TRUE(fs::exists(temp / "victim.json"));
}

TEST(FamilyTextShelf, ClearEmptiesTheShelf) {
    TestSupport::TempFolder temp;
    FamilyTextShelf shelf(temp / "family-texts");
    shelf.store(received(paperA, sha('a')), std::nullopt, onDay(0));
    shelf.clear();
    EXPECT_FALSE(fs::exists(temp / "family-texts"));
    EXPECT_TRUE(shelf.entries().empty());
    EXPECT_FALSE(shelf.text(Reference{.key = "k", .familyRef = paperA}));
    EXPECT_TRUE(shelf.store(received(paperA, sha('a')), std::nullopt, onDay(0)));
    EXPECT_TRUE(fs::exists(temp / "family-texts/index.json"));
}

}  // namespace
