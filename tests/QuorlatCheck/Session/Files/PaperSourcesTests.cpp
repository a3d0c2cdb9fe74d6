// The paper sources of a check: picked PDFs first, then the folders, then
// texts received from sibling applications; and picking a PDF, which never
// loses the earlier pick before the new one is in place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "QuorlatCheck/FamilyTexts/FamilyTextFolder.h"
#include "QuorlatCheck/Session/Files/PaperSources.h"
#include "tests/CheckCore/PDFLines/TestPDF.h"
#include "tests/QuorlatCheck/FamilyTexts/FakeSibling.h"
#include "tests/Support/TempFolder.h"

using namespace QuorlatCheck;
using CheckCore::FamilyRef;
using CheckCore::Reference;
namespace fs = std::filesystem;

namespace {

// A one-page PDF whose every line is `sentence`.
void savePDF(const fs::path& path, const std::string& sentence) {
    // Twenty lines at x 72, from y 700 down in steps of 12 to y 472. That fills enough of the page
    // for the text to be read as paragraphs.
    TestPDF::Document doc;
    std::string content;
    for (int i = 0; i < 20; ++i) content += TestPDF::text(72, 700 - 12 * i, sentence);
    doc.pages.push_back(TestPDF::Page{content});
    // The fixture writes into folders that do not exist yet.
    fs::create_directories(path.parent_path());
    TestPDF::save(path, TestPDF::write(doc));
}

// Joins paragraphs, each followed by a newline. A missing paper gives the empty string, so any
// phrase search on it fails.
std::string textOf(const std::optional<CheckCore::PaperText>& paper) {
    std::string all;
    if (paper)
        for (const auto& p : paper->paragraphs) all += p.text + "\n";
    return all;
}

// Reads the exact bytes, so the index can later be put back unchanged.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each sentence has its own phrases, so a test can tell from the text which PDF it came from.
const std::string pickedWords = "The picked paper reports that sleep restores memory in adults.";
const std::string folderWords = "The folder paper reports that river discharge rose in spring.";
const std::string secondWords = "A second pick describes glacier melt over three decades.";

// `picks` is where picked PDFs are copied. `papers` holds a PDF named after the citation key, and
// `chosen` holds the two files the user picks.
struct Fixture {
    TestSupport::TempFolder temp;
    fs::path picks = temp.path() / "work/papers";
    fs::path papers = temp.path() / "papers";
    fs::path chosen = temp.path() / "chosen";
    Fixture() {
        savePDF(papers / "smith2020.pdf", folderWords);
        savePDF(chosen / "first.pdf", pickedWords);
        savePDF(chosen / "second.pdf", secondWords);
    }
};

// Stores one received text for `ref`, on day 0. std::get throws if decoding the file gave anything
// but a received text.
std::shared_ptr<FamilyTextShelf> shelfWith(const fs::path& folder, const FamilyRef& ref) {
    auto shelf = std::make_shared<FamilyTextShelf>(folder);
    const auto file = FamilyTesting::paperText(ref, FamilyTesting::sha('a'), "Received words about coral reefs");
    const auto received = FamilyTextFolder::receivedText(file.encoded(), ref.edition);
    shelf->store(std::get<FamilyReceivedText>(received), std::nullopt, FamilyTesting::onDay(0));
    return shelf;
}

}  // namespace

TEST(PaperSources, pickedPDFComesBeforeTheFolders) {
    Fixture f;
    // Arguments in order: the picks folder, three empty optionals, the single papers folder, and
    // no shelf.
    PaperSources sources(f.picks, std::nullopt, std::nullopt, std::nullopt, {f.papers}, nullptr);
    const Reference smith{.key = "smith2020"};
    EXPECT_EQ(sources.pdfURL(smith), f.papers / "smith2020.pdf");
    EXPECT_NE(textOf(sources.text(smith)).find("river discharge"), std::string::npos);

    // Copies first.pdf into the picks folder under the citation key. From then on it shadows the
    // folder's smith2020.pdf.
    sources.picked().store(f.chosen / "first.pdf", "smith2020");
    const auto picked = sources.pdfURL(smith);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->parent_path(), f.picks);
    EXPECT_EQ(picked->filename().string().size(), 36u + 4u) << "a new UUID and .pdf";
    EXPECT_NE(textOf(sources.text(smith)).find("sleep restores memory"), std::string::npos);
    // A key that neither the picks nor the folder know gives no text.
    EXPECT_FALSE(sources.text(Reference{.key = "unknown"}));
}

TEST(PickedPapers, aSecondPickReplacesTheFirstAndEmptiesTheCache) {
    Fixture f;
    PickedPapers picked(f.picks);
    const Reference smith{.key = "smith2020"};
    // A pick under another key first, so the later replacement can be seen to leave it alone.
    picked.store(f.chosen / "first.pdf", "other");
    picked.store(f.chosen / "first.pdf", "smith2020");
    const auto first = picked.pdfURL(smith);
    ASSERT_TRUE(first);
    EXPECT_NE(textOf(picked.text(smith)).find("sleep restores"), std::string::npos);

    // The replacement deletes the first copy. The following text comes from the new file, not from
    // a text remembered for the first.
    picked.store(f.chosen / "second.pdf", "smith2020");
    EXPECT_FALSE(fs::exists(*first));
    EXPECT_NE(picked.pdfURL(smith), first);
    EXPECT_NE(textOf(picked.text(smith)).find("glacier melt"), std::string::npos);
    EXPECT_TRUE(picked.pdfURL(Reference{.key = "other"}));
    // Two keys, not three: replacing a pick rewrites its index entry instead of adding one.
    EXPECT_EQ(picked.index().size(), 2u);
}

TEST(PickedPapers, aFailedPickKeepsTheEarlierOne) {
    Fixture f;
    PickedPapers picked(f.picks);
    const Reference smith{.key = "smith2020"};
    picked.store(f.chosen / "first.pdf", "smith2020");
    const auto first = picked.pdfURL(smith);
    ASSERT_TRUE(first);
    // The current index bytes, used to restore the index after the second failure.
    const std::string index = readText(f.picks / "index.json");

    // The copy fails: the chosen file is gone.
    EXPECT_THROW(picked.store(f.chosen / "missing.pdf", "smith2020"), std::exception);
    EXPECT_EQ(picked.pdfURL(smith), first);

    // The index write fails: the new copy goes, the first pick stays.
    fs::remove(f.picks / "index.json");
    fs::create_directory(f.picks / "index.json");
    EXPECT_THROW(picked.store(f.chosen / "second.pdf", "smith2020"), std::exception);
    EXPECT_TRUE(fs::exists(*first));
    // Restores the saved index, so the lookup below reads the state from before the failed picks.
    fs::remove(f.picks / "index.json");
    std::ofstream(f.picks / "index.json") << index;
    EXPECT_EQ(picked.pdfURL(smith), first);
    // Exactly one PDF is left. The copy made for the failed pick was removed, not left behind.
    std::size_t pdfs = 0;
    for (const auto& entry : fs::directory_iterator(f.picks)) pdfs += entry.path().extension() == ".pdf";
    EXPECT_EQ(pdfs, 1u);
}

TEST(PickedPapers, anUnusableIndexNamesNothing) {
    Fixture f;
    fs::create_directories(f.picks);
    // outside.pdf really exists one folder above the picks. The "outside the folder" case
    // therefore fails because the path escapes, not because the file is missing.
    savePDF(f.temp.path() / "work/outside.pdf", pickedWords);
    // Every index is unusable in its own way: not JSON, a value that is not a string, a path
    // leaving the picks folder, or a well-formed name with no file behind it.
    const std::pair<const char*, const char*> cases[] = {
        {"broken", "{ not json"},
        {"not a map of texts", R"({"smith2020": 3})"},
        {"outside the folder", R"({"smith2020": "../outside.pdf"})"},
        {"file gone", R"({"smith2020": "0F0F0F0F-0000-4000-8000-000000000000.pdf"})"},
    };
    PickedPapers picked(f.picks);
    for (const auto& [name, bytes] : cases) {
        std::ofstream(f.picks / "index.json", std::ios::trunc) << bytes;
        EXPECT_FALSE(picked.pdfURL(Reference{.key = "smith2020"})) << name;
        EXPECT_FALSE(picked.text(Reference{.key = "smith2020"})) << name;
    }
    // A broken index is replaced by the next pick.
    picked.store(f.chosen / "first.pdf", "smith2020");
    EXPECT_TRUE(picked.pdfURL(Reference{.key = "smith2020"}));
}

TEST(PaperSources, receivedTextsOnlyForReferencesWithoutALocalPDF) {
    Fixture f;
    const FamilyRef reefRef{"lumsey", "personal", "R1"};
    const FamilyRef smithRef{"lumsey", "personal", "S1"};
    auto shelf = shelfWith(f.temp.path() / "family-texts", reefRef);
    {
        // smith also has a received text, so the local PDF has to beat an existing received text,
        // not an absent one.
        const auto file = FamilyTesting::paperText(smithRef, FamilyTesting::sha('b'));
        shelf->store(std::get<FamilyReceivedText>(FamilyTextFolder::receivedText(file.encoded(), "lumsey")),
                     std::nullopt, FamilyTesting::onDay(0));
    }
    PaperSources sources(f.picks, std::nullopt, std::nullopt, std::nullopt, {f.papers}, shelf);
    const Reference reef{.key = "reef2019", .familyRef = reefRef};
    const Reference smith{.key = "smith2020", .familyRef = smithRef};
    // The paragraph given to familyLink, index 0 on page 1.
    CheckCore::Paragraph paragraph;
    paragraph.index = 0;
    paragraph.page = 1;

    EXPECT_NE(textOf(sources.text(reef)).find("coral reefs"), std::string::npos);
    EXPECT_FALSE(sources.pdfURL(reef));
    EXPECT_TRUE(sources.familyEntry(reef));
    const auto link = sources.familyLink(reef, paragraph);
    ASSERT_TRUE(link);
    // The link to the received text names the paper's id in its sibling reference.
    EXPECT_NE(link->find("R1"), std::string::npos);

    // A local PDF wins over a received text, also for the entry and the link.
    EXPECT_NE(textOf(sources.text(smith)).find("river discharge"), std::string::npos);
    EXPECT_FALSE(sources.familyEntry(smith));
    EXPECT_FALSE(sources.familyLink(smith, paragraph));

    // Without a shelf (the built-in sample) nothing is received.
    PaperSources sample(f.picks, std::nullopt, std::nullopt, std::nullopt, {f.papers}, nullptr);
    EXPECT_FALSE(sample.text(reef));
    EXPECT_FALSE(sample.familyEntry(reef));
    EXPECT_FALSE(sample.familyLink(reef, paragraph));
}

TEST(PaperSources, foldersInOrderAndThePicksFolderForLooseFiles) {
    Fixture f;
    const fs::path source = f.temp.path() / "manuscript";
    savePDF(source / "smith2020.pdf", pickedWords);
    // With the source passed in all three optional places, the folders come to two. The source's
    // smith2020.pdf wins over the one in the papers folder.
    PaperSources withSource(f.picks, source, source, source, {f.papers}, nullptr);
    ASSERT_EQ(withSource.folders().size(), 2u);
    EXPECT_EQ(withSource.pdfURL(Reference{.key = "smith2020"}), source / "smith2020.pdf");

    // Loose files with a bibliography: one provider, over the picks folder,
    // so that a file field naming a picked file is found.
    PaperSources loose(f.picks, std::nullopt, f.temp.path() / "bib", std::nullopt, {}, nullptr);
    ASSERT_EQ(loose.folders().size(), 1u);
    EXPECT_EQ(loose.folders()[0]->pdfs.folder, f.picks);
}
