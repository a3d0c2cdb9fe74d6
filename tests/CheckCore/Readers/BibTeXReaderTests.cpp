#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CheckCore/Readers/BibTeXReader.h"

using CheckCore::BibTeXReader;

namespace {

std::map<std::string, std::string> fieldsOf(const BibTeXReader::Entry& e) {
    return std::map<std::string, std::string>(e.fields.begin(), e.fields.end());
}

struct EntryCase {
    const char* text;
    // key, type and fields of every entry, in order
    std::vector<std::tuple<std::string, std::string, std::map<std::string, std::string>>> entries;
};

TEST(BibTeXEntries, ParsingFollowsTheGrammar) {
    const std::vector<EntryCase> cases = {
        {"@article{k, title = {A {B} C}}", {{"k", "article", {{"title", "A {B} C"}}}}},
        {"@misc{a, month = jan}@misc{b, month = {jan}}@misc{c, month = Jan}",
         {{"a", "misc", {{"month", "January"}}}, {"b", "misc", {{"month", "jan"}}}, {"c", "misc", {{"month", "January"}}}}},
        {"@string{ jn = {J. Neuro} }\n@article{x, journal = jn # { Letters}}\n@STRING(jn = {X})\n@article{y, journal = JN}",
         {{"x", "article", {{"journal", "J. Neuro Letters"}}}, {"y", "article", {{"journal", "X"}}}}},
        {"@comment{ @article{x, title={y}} } @preamble{ \"\\newcommand{\\x}{}\" } @misc no brace @book{z}",
         {{"z", "book", {}}}},
        {"@misc{key}@misc{, title = {x}}", {{"key", "misc", {}}}},
        {"@misc{q, title = \"a \\\" b\", note = \"x {\"} y\"}", {{"q", "misc", {{"title", "a \\"}, {"note", "x {\"} y"}}}}},
        {"@article{key\n  title = {t}}", {{"key", "article", {{"title", "t"}}}}},
        {"@misc{d, title = {one}, Title = {two}}@misc{d, note = n}",
         {{"d", "misc", {{"title", "two"}}}, {"d", "misc", {{"note", "n"}}}}},
        {"@misc{e, title = {A\\_B \\{not\\} closed}}", {{"e", "misc", {{"title", "A\\_B \\{not\\} closed"}}}}},
        {"@Article( p , Author = \"Doe,\n   Jane\" ,, junk, year = 2001 )",
         {{"p", "article", {{"author", "Doe, Jane"}, {"year", "2001"}}}}},
        {"@misc{u, title = {unclosed", {{"u", "misc", {{"title", "unclosed"}}}}},
        {"no entries at all", {}},
        {"@misc{ \t spaced key\u00A0 , =dropped, note={n}}", {{"spaced key", "misc", {{"note", "n"}}}}},
    };
    for (const auto& c : cases) {
        auto entries = BibTeXReader::entries(c.text);
        ASSERT_EQ(entries.size(), c.entries.size()) << c.text;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            EXPECT_EQ(entries[k].key, std::get<0>(c.entries[k])) << c.text;
            EXPECT_EQ(entries[k].type, std::get<1>(c.entries[k])) << c.text;
            EXPECT_EQ(fieldsOf(entries[k]), std::get<2>(c.entries[k])) << c.text;
        }
    }
}

TEST(BibTeXEntries, MacrosCarryAcrossTheFilesOfOneBibliography) {
    auto macros = BibTeXReader::standardMacros();
    EXPECT_TRUE(BibTeXReader::entries("@STRING{IEEE_J_EDL = \"IEEE Electron Device Lett.\"}", macros).empty());
    auto refs = BibTeXReader::references("@article{a, journal = IEEE_J_EDL, month = nov}", macros);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].journal, std::optional<std::string>("IEEE Electron Device Lett."));
    // A fresh read knows only the months.
    EXPECT_EQ(BibTeXReader::references("@article{a, journal = IEEE_J_EDL}")[0].journal,
              std::optional<std::string>("IEEE_J_EDL"));
}

TEST(BibTeXEntries, EqualityIsCanonical) {
    auto a = BibTeXReader::entries("@misc{Andr\u00E9, title = {Caf\u00E9}}");
    auto b = BibTeXReader::entries("@misc{Andre\u0301, Title = {Cafe\u0301}}");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0], b[0]);
}

TEST(BibTeXPlainText, MarkupBecomesDisplayText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A {B} C", "A B C"},
        {"Andr\\'e", "Andr\u00E9"},
        {"\\'{e}", "\u00E9"},
        {"\\v{c}", "\u010D"},
        {"{\\o}", "\u00F8"},
        {"\\ss{} x", "\u00DF x"},
        {"\\emph{word}", "word"},
        {"a~b", "a b"},
        {"50\\%", "50%"},
        {"A\\_B", "A_B"},
        {"na\\\"{\\i}ve", "na\u00EFve"},
        {"{\\\"U}ber \\c{c}a", "\u00DCber \u00E7a"},
        {"\\AA{} and \\aa", "and \u00E5"},
        {"\\L\\'od\\'z", "\u0141\u00F3d\u017A"},
        {"end\\", "end\\"},
        {"\\'", "'"},
        {"x\\ y", "xy"},
        {"  spaced \n\t out  ", "spaced out"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(BibTeXReader::plainText(in), out) << in;
}

TEST(BibTeXReferences, AuthorListsAreSplitAtLowerCaseAnd) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Doe, Jane and {World Health Organization} and Rik P. Roe",
         {"Doe, Jane", "World Health Organization", "Roe, Rik P."}},
        {"Jane and and Rik", {"Jane", "Rik"}},
        {"Alpha AND Beta", {"Beta, Alpha AND"}},
        {"{Research and Development Group} and Alpha, A.", {"Research and Development Group", "Alpha, A."}},
        {"Jos\\'e M. Garc{\\'\\i}a", {"Garc\u00EDa, Jos\u00E9 M."}},
        {"and", {}},
        {"", {}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(BibTeXReader::authors(in), out) << in;
}

TEST(BibTeXReferences, FieldsMapToTheReference) {
    struct Case {
        const char* entry;
        std::optional<std::string> doi;
        std::optional<std::int64_t> year;
    };
    const std::vector<Case> cases = {
        {"@misc{k, doi = {doi:10.1000/ABC}}", "10.1000/abc", std::nullopt},
        {"@misc{k, doi = {not a doi}, url = {https://doi.org/10.1234/XY.z}}", "10.1234/xy.z", std::nullopt},
        {"@misc{k, eprint = {2101.00001}, archiveprefix = {arXiv}}", "10.48550/arxiv.2101.00001", std::nullopt},
        {"@misc{k, eprint = {2101.00001}, eprinttype = {arxiv}}", "10.48550/arxiv.2101.00001", std::nullopt},
        {"@misc{k, eprint = {123}, archiveprefix = {PubMed}, eprinttype = {arxiv}}", std::nullopt, std::nullopt},
        {"@misc{k, year = { 2021a}}", std::nullopt, 2021},
        {"@misc{k, year = {n.d.}, date = {2019-05-01}}", std::nullopt, 2019},
        {"@misc{k, date = {2018-03}}", std::nullopt, 2018},
        {"@misc{k, year = {98}}", std::nullopt, 98},
        {"@misc{k, year = {c. 1999}}", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto refs = BibTeXReader::references(c.entry);
        ASSERT_EQ(refs.size(), 1u) << c.entry;
        EXPECT_EQ(refs[0].doi, c.doi) << c.entry;
        EXPECT_EQ(refs[0].year, c.year) << c.entry;
    }

    auto full = BibTeXReader::references(
        "@inproceedings{full, author = {Jane Q. Doe and Roe, Rik}, editor = {Ed Itor},"
        " title = {{The} Caf\\'e \\emph{Effect}}, booktitle = {Proc. of {X}}, volume = 3, pages = {1--9},"
        " file = {Full Text:papers/x.PDF:application/pdf}}")[0];
    EXPECT_EQ(full.key, "full");
    EXPECT_EQ(full.title, std::optional<std::string>("The Caf\u00E9 Effect"));
    EXPECT_EQ(full.authors, (std::vector<std::string>{"Doe, Jane Q.", "Roe, Rik"}));
    EXPECT_EQ(full.journal, std::optional<std::string>("Proc. of X"));
    EXPECT_EQ(full.volume, std::optional<std::string>("3"));
    EXPECT_EQ(full.pages, std::optional<std::string>("1--9"));
    EXPECT_EQ(full.file, std::optional<std::string>("papers/x.PDF"));
    EXPECT_FALSE(full.libraryID.has_value());
    EXPECT_TRUE(full.notices.empty());

    auto edited = BibTeXReader::references("@book{e, editor = {Ed Itor}, journaltitle = {J}}")[0];
    EXPECT_EQ(edited.authors, std::vector<std::string>{"Itor, Ed"});
    EXPECT_EQ(edited.journal, std::optional<std::string>("J"));
}

TEST(BibTeXReferences, FileFieldsNameTheFirstPDF) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Full Text:papers/x.PDF:application/pdf", "papers/x.PDF"},
        {"a.pdf;b.pdf", "a.pdf"},
        {":  spaced.pdf:PDF", "spaced.pdf"},
        {"trailing.pdf :PDF", std::nullopt},
        {"notes.txt:text/plain", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(BibTeXReader::pdfPath(in), out) << in;
}

}  // namespace
