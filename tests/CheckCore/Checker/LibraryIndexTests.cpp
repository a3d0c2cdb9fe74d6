// The merged library: how bibliography entries and catalog papers merge,
// which lookup texts each entry answers to, highlights, and how cited works
// (plain keys and embedded references) resolve.

#include <gtest/gtest.h>

#include "CheckCore/Checker/LibraryIndex.h"

using namespace CheckCore;

namespace {

// Builds a Reference with only the key, DOI and title set. Every other field stays at its default,
// so a merge shows which side supplied a field.
Reference ref(std::string key, std::optional<std::string> doi = std::nullopt,
              std::optional<std::string> title = std::nullopt) {
    Reference r;
    r.key = std::move(key);
    r.doi = std::move(doi);
    r.title = std::move(title);
    return r;
}

// Every catalog paper gets the same title and author. Tests can therefore tell catalog-supplied
// fields from BibTeX ones.
FamilyCatalog::Paper paper(std::string id, std::string key) {
    FamilyCatalog::Paper p;
    p.id = std::move(id);
    p.citeKey = std::move(key);
    p.title = "Catalog title";
    p.authors = {"Roe, R."};
    return p;
}

// The default edition is "brackton", which is why the familyRef descriptions below begin with it.
FamilyCatalog::Library library(std::vector<FamilyCatalog::Paper> papers, std::string edition = "brackton") {
    FamilyCatalog::Library l;
    l.edition = std::move(edition);
    l.papers = std::move(papers);
    return l;
}

// cite makes a CitedWork with only a key. carrying embeds a whole reference under the key
// "carried", which no index in these tests registers.
CitedWork cite(std::string key) { return CitedWork{std::move(key), std::nullopt, std::nullopt}; }
CitedWork carrying(Reference embedded) { return CitedWork{"carried", std::nullopt, std::move(embedded)}; }

// Reduces a lookup result to its key, or to nullopt when nothing resolved, so EXPECT_EQ can
// compare it with a string.
std::optional<std::string> keyOf(const std::optional<Reference>& r) {
    return r ? std::optional<std::string>(r->key) : std::nullopt;
}

}  // namespace

// Exact keys are distinct, so a BibTeX key and a catalog key spelled in different cases stay two
// references. A lookup in any other case falls back to the lower-cased form, and the bibliography
// entry registered that form before the catalog paper did.
TEST(LibraryIndex, KeysDifferingInCaseStayTwoEntriesAndLowerCaseFindsTheFirst) {
    const LibraryIndex index({ref("Smith2020")}, {library({paper("p1", "smith2020")})});
    ASSERT_EQ(index.references.size(), 2u);
    EXPECT_EQ(keyOf(index.reference(cite("Smith2020"))), "Smith2020");
    EXPECT_EQ(keyOf(index.reference(cite("smith2020"))), "smith2020");
    EXPECT_EQ(keyOf(index.reference(cite("SMITH2020"))), "Smith2020");  // registered first
}

TEST(LibraryIndex, ACatalogPaperWithTheSameDOIJoinsTheBibliographyEntry) {
    FamilyCatalog::Paper p = paper("p1", "CatalogKey");
    p.doi = "https://doi.org/10.1000/ABC";
    p.highlights = {FamilyCatalog::Highlight{3, "iii", "first mark", "my note", std::nullopt},
                    FamilyCatalog::Highlight{5, std::nullopt, "second mark", std::nullopt, std::nullopt},
                    FamilyCatalog::Highlight{9, std::nullopt, "third mark", std::nullopt, std::nullopt}};
    const LibraryIndex index({ref("bibKey", "10.1000/abc")}, {library({p})});

    ASSERT_EQ(index.references.size(), 1u);
    const Reference& merged = index.references[0];
    EXPECT_EQ(merged.key, "bibKey");
    // Fields the bibliography lacked come from the catalog.
    EXPECT_EQ(merged.title, std::optional<std::string>("Catalog title"));
    EXPECT_EQ(merged.authors, std::vector<std::string>{"Roe, R."});
    EXPECT_EQ(merged.libraryID, std::optional<std::string>("p1"));
    ASSERT_TRUE(merged.familyRef.has_value());
    // The description joins the edition, "personal" and the catalog paper's id with colons.
    EXPECT_EQ(merged.familyRef->description(), "brackton:personal:p1");
    for (const char* key : {"bibKey", "CatalogKey", "catalogkey", "10.1000/ABC", "doi:10.1000/abc"})
        EXPECT_EQ(keyOf(index.reference(cite(key))), "bibKey") << key;

    // Highlights are kept under the surviving key, numbered -1, -2, -3.
    const auto& marks = index.highlightsOf("bibKey");
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].index, -1);
    EXPECT_EQ(marks[2].index, -3);
    EXPECT_EQ(marks[0].page, 3);
    EXPECT_EQ(marks[0].kind, Paragraph::Kind::highlight);
    EXPECT_EQ(marks[0].text, "first mark");
    // The highlight's fourth field, its note, becomes the paragraph's section. A highlight with no
    // note gets no section.
    EXPECT_EQ(marks[0].section, std::optional<std::string>("my note"));
    EXPECT_EQ(marks[1].section, std::nullopt);
    // Highlights are stored under the surviving key only, even though the catalog key still
    // resolves to the same entry.
    EXPECT_TRUE(index.highlightsOf("CatalogKey").empty());
}

// The bibliography entry keeps its own DOI and takes only the fields it lacked. Notices are merged
// without duplicates and sorted: {retraction, concern} plus {concern, correction} gives concern,
// correction, retraction. The gained title is registered for title lookup, but the catalog's
// losing DOI is not.
TEST(LibraryIndex, MergingFillsOnlyMissingFieldsAndRegistersWhatWasGained) {
    FamilyCatalog::Paper p = paper("p1", "k");
    p.title = "Gained {T}itle";
    p.year = 2019;
    p.doi = "10.2000/catalog";
    Reference bib = ref("k", "10.1000/bib");
    bib.notices = {"retraction", "concern"};
    p.notices = {FamilyCatalog::Notice{"concern", std::nullopt, std::nullopt},
                 FamilyCatalog::Notice{"correction", std::nullopt, std::nullopt}};
    const LibraryIndex index({bib}, {library({p})});
    ASSERT_EQ(index.references.size(), 1u);
    const Reference& merged = index.references[0];
    EXPECT_EQ(merged.doi, std::optional<std::string>("10.1000/bib"));  // the existing DOI stays
    EXPECT_EQ(merged.year, std::optional<std::int64_t>(2019));
    EXPECT_EQ(merged.title, std::optional<std::string>("Gained {T}itle"));
    EXPECT_EQ(merged.notices, (std::vector<std::string>{"concern", "correction", "retraction"}));
    EXPECT_FALSE(index.reference(cite("10.2000/catalog")).has_value());  // the losing DOI is not registered
    EXPECT_EQ(index.byTitle.count("gained title"), 1u);
    // Title lookup normalises both sides: "GAINED  title" and "Gained {T}itle" both become "gained
    // title", because case is dropped, braces are removed and runs of spaces collapse.
    EXPECT_EQ(keyOf(index.reference(carrying(ref("other", std::nullopt, "GAINED  title")))), "k");
}

// The second entry shares the first's key and the third shares its DOI, so all three collapse into
// the first. The journal J1 stays, the year 2001 fills a gap, and the duplicate's key "b" then
// resolves to "a" in any case.
TEST(LibraryIndex, DuplicateBibliographyEntriesBecomeOne) {
    Reference first = ref("a", "10.5000/x");
    first.journal = "J1";
    Reference sameKey = ref("a");
    sameKey.journal = "J2";
    sameKey.year = 2001;
    Reference sameDOI = ref("b", "10.5000/x");
    sameDOI.volume = "7";
    const LibraryIndex index({first, sameKey, sameDOI}, {});
    ASSERT_EQ(index.references.size(), 1u);
    EXPECT_EQ(index.references[0].journal, std::optional<std::string>("J1"));
    EXPECT_EQ(index.references[0].year, std::optional<std::int64_t>(2001));
    EXPECT_EQ(index.references[0].volume, std::nullopt);  // volume is always the existing one's
    EXPECT_EQ(keyOf(index.reference(cite("b"))), "a");
    EXPECT_EQ(keyOf(index.reference(cite("B"))), "a");
}

// An embedded reference is matched by DOI, by library id or by normalised title against the index.
// When none of these matches, the embedded reference itself comes back unchanged. A title of only
// punctuation normalises to nothing and so matches nothing.
TEST(LibraryIndex, EmbeddedReferencesResolveByDOILibraryIDAndTitle) {
    Reference byID = ref("zot");
    byID.libraryID = "ITEM1";
    const LibraryIndex index(
        {ref("doiEntry", "10.9000/d", "Deep Learning"), byID, ref("titled", std::nullopt, "On Sleep")}, {});
    Reference withDOI = ref("x", "10.9000/d");
    Reference withID = ref("x");
    withID.libraryID = "ITEM1";
    Reference withTitle = ref("x", std::nullopt, "on  SLEEP!");
    Reference unknown = ref("x", "10.9000/zzz", "Nothing known");
    unknown.libraryID = "nope";
    Reference punctuation = ref("x", std::nullopt, "?!");

    EXPECT_EQ(keyOf(index.reference(carrying(withDOI))), "doiEntry");
    EXPECT_EQ(keyOf(index.reference(carrying(withID))), "zot");
    EXPECT_EQ(keyOf(index.reference(carrying(withTitle))), "titled");
    EXPECT_EQ(index.reference(carrying(unknown)), std::optional<Reference>(unknown));
    EXPECT_EQ(index.reference(carrying(punctuation)), std::optional<Reference>(punctuation));
    // The cited key is not consulted when a reference is embedded.
    EXPECT_EQ(index.reference(CitedWork{"doiEntry", std::nullopt, unknown}), std::optional<Reference>(unknown));
}

// titleKey lower-cases the text, drops braces and collapses whitespace, newlines included, into
// single spaces. "?!" and "" both normalise to empty, and empty keys get no byTitle entry.
TEST(LibraryIndex, EmptyTitleKeysAreNeverEntered) {
    const LibraryIndex index({ref("p", std::nullopt, "?!"), ref("q", std::nullopt, "")}, {});
    EXPECT_TRUE(index.byTitle.empty());
    EXPECT_EQ(LibraryIndex::titleKey("The  {Rise} of\nNLP"), "the rise of nlp");
}

// A default-constructed index resolves nothing by key or DOI. An embedded reference is still
// returned as it stands.
TEST(LibraryIndex, AnEmptyIndexResolvesOnlyEmbeddedReferences) {
    const LibraryIndex index;
    EXPECT_FALSE(index.reference(cite("anything")).has_value());
    EXPECT_FALSE(index.reference(cite("10.1000/x")).has_value());
    EXPECT_EQ(keyOf(index.reference(carrying(ref("e")))), "e");
}

// "shared" and "Shared" are different exact keys, so two references result. The lower-cased lookup
// text was taken by the first catalog, so "SHARED" finds id-a. The second paper keeps its own
// edition in familyRef.
TEST(LibraryIndex, EarlierCatalogsWinConflictingLookupTexts) {
    FamilyCatalog::Paper a = paper("id-a", "shared");
    FamilyCatalog::Paper b = paper("id-b", "Shared");
    b.doi = "10.3000/b";
    const LibraryIndex index({}, {library({a}, "first"), library({b}, "second")});
    ASSERT_EQ(index.references.size(), 2u);
    EXPECT_EQ(index.reference(cite("SHARED"))->libraryID, std::optional<std::string>("id-a"));
    EXPECT_EQ(index.references[1].familyRef->edition, "second");
}

// The DOI is read only from the first BibTeX entry, lower-cased: in the third case the second
// entry's DOI is ignored and the result is none. Otherwise the catalog DOI is used after
// normalising. Text that is not a DOI gives none, and BibTeX that fails to parse falls back to the
// catalog DOI.
TEST(FamilyCatalogPaper, ReferenceTakesTheFirstBibTeXDOIElseTheCatalogDOI) {
    struct Case {
        std::string bibtex;
        std::optional<std::string> doi;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"@article{k, title={T}, doi={10.1234/FromBib}}", "10.9000/catalog", "10.1234/frombib"},
        {"@article{k, title={T}}", "https://doi.org/10.9000/Catalog", "10.9000/catalog"},
        {"@article{k, title={T}}\n@article{j, doi={10.5/second}}", std::nullopt, std::nullopt},
        {"", "not a doi", std::nullopt},
        {"garbage {", "10.7000/x", "10.7000/x"},
    };
    for (const Case& c : cases) {
        FamilyCatalog::Paper p = paper("7", "key");
        p.bibtex = c.bibtex;
        p.doi = c.doi;
        EXPECT_EQ(p.reference(std::nullopt).doi, c.expected) << c.bibtex;
    }
}

// The catalog's title, authors, year and citeKey win over what its BibTeX says. Notices are copied
// one per catalog notice, duplicates kept, unlike a merge. familyRef exists only when an edition
// is passed.
TEST(FamilyCatalogPaper, ReferenceCopiesTheCatalogFields) {
    FamilyCatalog::Paper p = paper("7", "key");
    p.bibtex = "@article{other, title={BibTeX title}, author={Someone Else}, year={1999}}";
    p.year = 2020;
    p.notices = {FamilyCatalog::Notice{"retraction", std::nullopt, std::nullopt},
                 FamilyCatalog::Notice{"retraction", "2021", std::nullopt}};
    const Reference r = p.reference(std::string("brackton"));
    EXPECT_EQ(r.key, "key");
    EXPECT_EQ(r.title, std::optional<std::string>("Catalog title"));
    EXPECT_EQ(r.authors, std::vector<std::string>{"Roe, R."});
    EXPECT_EQ(r.year, std::optional<std::int64_t>(2020));
    EXPECT_EQ(r.libraryID, std::optional<std::string>("7"));
    EXPECT_EQ(r.notices, (std::vector<std::string>{"retraction", "retraction"}));
    EXPECT_EQ(r.file, std::nullopt);
    EXPECT_EQ(r.journal, std::nullopt);
    ASSERT_TRUE(r.familyRef.has_value());
    EXPECT_EQ(r.familyRef->description(), "brackton:personal:7");
    EXPECT_FALSE(p.reference(std::nullopt).familyRef.has_value());
}
