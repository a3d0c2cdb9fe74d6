// The sibling catalogs' links and editions of papers.

#include <gtest/gtest.h>

#include <fstream>

#include "CheckCore/CheckCoreJSON.h"
#include "QuorlatCheck/Session/Files/FamilyLibrary.h"
#include "tests/Support/TempFolder.h"

using namespace QuorlatCheck;
using CheckCore::FamilyCatalog;
using CheckCore::Reference;

namespace {

// The citation key and title derive from the id, so "P1" gives "keyP1" and "Title P1".
FamilyCatalog::Paper paper(std::string id, std::optional<std::string> link, std::optional<std::string> library = {}) {
    FamilyCatalog::Paper p;
    p.id = std::move(id);
    p.citeKey = "key" + p.id;
    p.title = "Title " + p.id;
    p.link = std::move(link);
    p.library = std::move(library);
    return p;
}

void writeCatalog(const std::filesystem::path& file, std::string edition, std::vector<FamilyCatalog::Paper> papers) {
    FamilyCatalog::Library library;
    library.edition = std::move(edition);
    library.papers = std::move(papers);
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is loaded.
    std::ofstream(file) << toJSON(library).dump();
}

}  // namespace

// The expectations hold only if the three catalogs are read in file-name order a, b, c. P1's link
// comes from a, P2's link from b because a has none, and P2's edition from a where it was first
// seen. The reference-keyed link of P3 comes from c.
TEST(FamilyLibrary, firstCatalogWinsByIdLastPaperWinsBySiblingReference) {
    TestSupport::TempFolder temp;
    writeCatalog(temp.path() / "library-a.json", "brackton",
                 {paper("P1", "link-a1"), paper("P2", std::nullopt), paper("P3", "link-a3", "team")});
    writeCatalog(temp.path() / "library-b.json", "lumsey",
                 {paper("P1", "link-b1"), paper("P2", "link-b2"), paper("P3", "link-b3", "team")});
    writeCatalog(temp.path() / "library-c.json", "brackton", {paper("P3", "link-c3", "team")});

    const auto loaded = FamilyLibrary::load(temp.path());
    ASSERT_EQ(loaded.catalogs.size(), 3u);
    EXPECT_EQ(loaded.links.at("P1"), "link-a1");
    EXPECT_EQ(loaded.links.at("P2"), "link-b2") << "the first paper with a link";
    EXPECT_EQ(loaded.editions.at("P2"), "brackton") << "seen first without a link";
    // P3 sits under "brackton:team" in both a and c, and c's link wins. b's copy is keyed under
    // lumsey, so it cannot interfere.
    EXPECT_EQ(loaded.linksByRef.at("brackton:team:P3"), "link-c3");

    struct Case {
        const char* name;
        Reference reference;
        std::optional<std::string> link;
    };
    // The sibling reference takes precedence: the first case's library id alone would give
    // "link-a1". An unknown sibling reference falls back to the library id. A reference matching
    // neither has no link.
    const Case cases[] = {
        {"by sibling reference", Reference{.key = "k", .libraryID = "P1", .familyRef = {{"brackton", "team", "P3"}}},
         "link-c3"},
        {"sibling reference unknown, library id known",
         Reference{.key = "k", .libraryID = "P1", .familyRef = {{"brackton", "personal", "zz"}}}, "link-a1"},
        {"neither", Reference{.key = "k", .libraryID = "nope"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(loaded.link(c.reference), c.link) << c.name;
}
