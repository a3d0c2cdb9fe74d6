// Which kind, main file, bibliography files and folder a folder or a list of
// files gives, on small made-up projects and on the zipped and folder
// projects Debian's texlive-publishers-doc ships.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckCore/Readers/TextFile.h"
#include "QuorlatCheck/Manuscripts/ManuscriptSource.h"
#include "QuorlatCheck/Manuscripts/ZipUnpacker.h"
#include "tests/Support/Gunzip.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/ZipFixture.h"

namespace fs = std::filesystem;
using QuorlatCheck::ManuscriptSource;
using QuorlatCheck::ZipUnpacker;
using Kind = ManuscriptSource::Kind;
using Failure = ManuscriptSource::Failure;

namespace {

const std::string full = "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n";

std::optional<Failure> failureOf(const std::function<void()>& detect) {
    try {
        detect();
    } catch (const QuorlatSupport::Error<Failure>& e) {
        return e.failure();
    }
    return std::nullopt;
}

std::vector<std::string> relative(const std::vector<fs::path>& files, const fs::path& root) {
    std::vector<std::string> out;
    for (const fs::path& file : files) out.push_back(file.lexically_relative(root).string());
    return out;
}

}  // namespace

// Each case is a folder of files (name, content) and what detection makes of
// it: kind, main file and bibliography files relative to the folder.
TEST(ManuscriptSourceFolder, DetectsKindMainFileAndBibliographies) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> files;
        Kind kind;
        std::string main;
        std::vector<std::string> bibs;
    } cases[] = {
        {"markers decide", {{"notes.tex", "Notes."}, {"paper.tex", full}}, Kind::latex, "paper.tex", {}},
        {"main.tex in any case and any depth wins among the best",
         {{"paper.tex", full}, {"sub/Main.TEX", full}},
         Kind::latex,
         "sub/Main.TEX",
         {}},
        {"scan order, not depth, among main.tex files",
         {{"main.tex", full}, {"chapters/main.tex", full}},
         Kind::latex,
         "chapters/main.tex",
         {}},
        {"equal scores: the shallowest, then path order",
         {{"b.tex", full}, {"a/a.tex", full}, {"c.tex", full}},
         Kind::latex,
         "b.tex",
         {}},
        {"a commented-out marker does not count; an escaped percent is no comment",
         {{"a.tex", "% \\documentclass{article}\n\\begin{document}"}, {"b.tex", "50\\% \\documentclass{article}"}},
         Kind::latex,
         "b.tex",
         {}},
        {"no markers at all: still a main file", {{"z.tex", "x"}, {"d/a.tex", "y"}}, Kind::latex, "z.tex", {}},
        {"named bibliographies in order, once each, no second extension",
         {{"p.tex", full + "\\bibliography{refs, extra,refs}\\bibliographystyle{plain}\n\\addbibresource[label=x]{lib."
                           "BIB}"},
          {"refs.bib", ""},
          {"extra.bib", ""},
          {"lib.BIB", ""},
          {"other.bib", ""}},
         Kind::latex,
         "p.tex",
         {"refs.bib", "extra.bib", "lib.BIB"}},
        {"a named bibliography outside the folder falls back to every bib file",
         {{"p/main.tex", full + "\\bibliography{../../outside}"}, {"p/b.bib", ""}, {"a.bib", ""}},
         Kind::latex,
         "p/main.tex",
         {"a.bib", "p/b.bib"}},
        {"a commented-out bibliography names nothing",
         {{"main.tex", full + "%\\bibliography{refs}"}, {"refs.bib", ""}, {"more.bib", ""}},
         Kind::latex,
         "main.tex",
         {"more.bib", "refs.bib"}},
        {"Markdown front matter, inline list",
         {{"paper.md", "---\ntitle: x\nbibliography: [a.bib, 'b.bib']\n---\nText."}, {"a.bib", ""}, {"b.bib", ""}},
         Kind::markdown,
         "paper.md",
         {"a.bib", "b.bib"}},
        {"Markdown front matter, block list; a name without .bib is looked up as written",
         {{"paper.md", "---\nbibliography:\n  - \"refs\"\n  - a.bib\n...\n"}, {"refs", ""}, {"a.bib", ""}},
         Kind::markdown,
         "paper.md",
         {"refs", "a.bib"}},
        {"Markdown without front matter takes every bib file; the shallowest file is the main file",
         {{"z/readme.md", ""}, {"paper.markdown", "Text.\n---\nbibliography: a.bib"}, {"a.bib", ""}, {"z/b.bib", ""}},
         Kind::markdown,
         "paper.markdown",
         {"a.bib", "z/b.bib"}},
        {"Markdown before Word", {{"readme.md", ""}, {"paper.docx", ""}}, Kind::markdown, "readme.md", {}},
        {"Word before PDF",
         {{"paper.pdf", ""}, {"paper.docx", ""}, {"r.bib", ""}},
         Kind::word,
         "paper.docx",
         {"r.bib"}},
        {"one LaTeX file at depth 3 makes it LaTeX",
         {{"readme.md", ""}, {"a/b/c.tex", ""}},
         Kind::latex,
         "a/b/c.tex",
         {}},
        {"hidden files, __MACOSX and depth 4 are never considered",
         {{".old.tex", full},
          {"__MACOSX/main.tex", full},
          {".git/main.tex", full},
          {"a/b/c/d.tex", full},
          {"paper.pdf", ""}},
         Kind::pdf,
         "paper.pdf",
         {}},
    };
    for (const Case& c : cases) {
        TestSupport::TempFolder folder("quorlat-source");
        for (const auto& [name, content] : c.files) folder.write(name, content);
        const ManuscriptSource source = ManuscriptSource::fromFolder(folder.path());
        EXPECT_EQ(source.kind, c.kind) << c.what;
        EXPECT_EQ(source.main, folder / c.main) << c.what;
        EXPECT_EQ(relative(source.bibs, folder.path()), c.bibs) << c.what;
        EXPECT_EQ(source.folder, folder.path()) << c.what;
    }
}

TEST(ManuscriptSourceFolder, FoldersWithoutManuscriptFilesAreEmpty) {
    TestSupport::TempFolder folder("quorlat-source");
    EXPECT_EQ(failureOf([&] { ManuscriptSource::fromFolder(folder.path()); }), Failure::emptyFolder);
    folder.write("refs.bib", "");
    folder.write("a/b/c/deep.tex", full);
    folder.write("__MACOSX/._paper.tex", full);
    EXPECT_EQ(failureOf([&] { ManuscriptSource::fromFolder(folder.path()); }), Failure::emptyFolder);
    EXPECT_EQ(failureOf([&] { ManuscriptSource::fromFolder(folder / "missing"); }), Failure::emptyFolder);
}

// A named bibliography that is a link to a file outside the folder is not
// taken, and a link to an outside folder is not entered.
TEST(ManuscriptSourceFolder, LinksDoNotLeadOutside) {
    TestSupport::TempFolder outside("quorlat-outside");
    outside.write("secret.bib", "@article{s, title={S}}");
    outside.write("deep/main.tex", full);
    TestSupport::TempFolder folder("quorlat-source");
    folder.write("paper.tex", full + "\\bibliography{linked,own}");
    folder.write("own.bib", "");
    fs::create_symlink(outside / "secret.bib", folder / "linked.bib");
    fs::create_directory_symlink(outside / "deep", folder / "chapters");
    const ManuscriptSource source = ManuscriptSource::fromFolder(folder.path());
    EXPECT_EQ(source.main, folder / "paper.tex") << "chapters/main.tex lies outside";
    EXPECT_EQ(relative(source.bibs, folder.path()), std::vector<std::string>{"own.bib"});
}

TEST(ManuscriptSourceFiles, TakesTheFirstFileOfTheFirstKindAndEveryBibliography) {
    struct Case {
        std::vector<std::string> files;
        std::optional<Kind> kind;  // nothing: noManuscript
        std::string main;
        std::vector<std::string> bibs;
    } cases[] = {
        {{"notes.md", "/p/paper.tex", "/p/refs.bib"}, Kind::latex, "/p/paper.tex", {"/p/refs.bib"}},
        {{"a.pdf", "b.docx"}, Kind::word, "b.docx", {}},
        {{"A.PDF", "x.Bib", "y.bib", "Paper.LTX"}, Kind::latex, "Paper.LTX", {"x.Bib", "y.bib"}},
        {{"n.markdown", "m.md"}, Kind::markdown, "n.markdown", {}},
        {{"refs.bib"}, std::nullopt, "", {}},
        {{"folder", "other", ".tex", "image.png"}, std::nullopt, "", {}},
    };
    for (const Case& c : cases) {
        const std::vector<fs::path> files(c.files.begin(), c.files.end());
        if (!c.kind) {
            EXPECT_EQ(failureOf([&] { ManuscriptSource::fromFiles(files); }), Failure::noManuscript) << c.files[0];
            continue;
        }
        const ManuscriptSource source = ManuscriptSource::fromFiles(files);
        EXPECT_EQ(source.kind, *c.kind) << c.files[0];
        EXPECT_EQ(source.main, c.main);
        EXPECT_EQ(source.bibs, std::vector<fs::path>(c.bibs.begin(), c.bibs.end()));
        EXPECT_FALSE(source.folder);
    }
}

// A main file opened on its own brings the bibliography it names, as long
// as that lies inside its folder; .bib files opened with it win.
TEST(ManuscriptSourceFiles, AMainFileAloneBringsTheBibliographyItNames) {
    TestSupport::TempFolder folder("quorlat-source-files");
    folder.write("refs.bib", "");
    folder.write("more.bib", "");
    folder.write("sub/deep.bib", "");
    folder.write("other.bib", "");
    TestSupport::TempFolder outside("quorlat-source-outside");
    outside.write("far.bib", "");
    struct Case {
        std::string main;
        std::string text;
        std::vector<std::string> bibs;  // relative to the folder
    } cases[] = {
        {"paper.tex",
         full + "\\bibliography{refs,sub/deep}\n\\addbibresource{more.bib}\n",
         {"refs.bib", "sub/deep.bib", "more.bib"}},
        {"commented.tex", full + "% \\bibliography{refs}\n", {}},
        {"missing.tex", full + "\\bibliography{nowhere}\n", {}},
        {"escapes.tex", full + "\\bibliography{../" + outside.path().filename().string() + "/far}\n", {}},
        {"notes.md",
         "---\ntitle: t\nbibliography:\n  - refs.bib\n  - 'more.bib'\n---\nText [@a].\n",
         {"refs.bib", "more.bib"}},
        {"inline.markdown", "---\nbibliography: [other.bib, none.bib]\n---\n", {"other.bib"}},
        {"paper.docx", "not read", {}},
    };
    for (const Case& c : cases) {
        const fs::path main = folder.write(c.main, c.text);
        const ManuscriptSource source = ManuscriptSource::fromFiles({main});
        EXPECT_EQ(source.main, main);
        EXPECT_EQ(relative(source.bibs, folder.path()), c.bibs) << c.main;
        EXPECT_FALSE(source.folder);
    }
    const fs::path main = folder / "paper.tex";
    EXPECT_EQ(ManuscriptSource::fromFiles({main, folder / "other.bib"}).bibs,
              std::vector<fs::path>{folder / "other.bib"})
        << "a .bib given with the main file is the bibliography";
}

TEST(ManuscriptSourceSteps, FrontMatterNames) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"---\nbibliography: [a.bib, 'b.bib']\n---\n", {"a.bib", "b.bib"}},
        {"---\r\nbibliography:\r\n  - a.bib\r\n  - \"b.bib\"\r\ntitle: t\r\n  - c.bib\r\n---\r\n", {"a.bib", "b.bib"}},
        {"---\nbibliography: a.bib\nbibliography: [ , c.bib]\n", {"a.bib", "c.bib"}},
        {"---\n---\nbibliography: a.bib\n", {}},
        {"\n---\nbibliography: a.bib\n---\n", {}},
        {"---", {}},
    };
    for (const auto& [text, names] : cases) EXPECT_EQ(ManuscriptSource::yamlBibliographies(text), names) << text;
}

TEST(ManuscriptSourceSteps, CommentsEndAtAnUnescapedPercent) {
    // Only the character directly before counts: "\\\\%" keeps its percent.
    EXPECT_EQ(ManuscriptSource::strippingLaTeXComments("a % b\n%c\r\n50\\% d % e\n\\\\% f"), "a \n\n50\\% d \n\\\\% f");
}

TEST(ManuscriptSourceKind, RawValuesAndExtensions) {
    for (const auto& [kind, raw] : {std::pair{Kind::latex, "latex"}, std::pair{Kind::markdown, "markdown"},
                                    std::pair{Kind::word, "word"}, std::pair{Kind::pdf, "pdf"}}) {
        EXPECT_EQ(QuorlatSupport::rawValue(kind), raw);
        EXPECT_EQ(QuorlatSupport::fromRawValue<Kind>(raw), kind);
    }
    EXPECT_FALSE(QuorlatSupport::fromRawValue<Kind>("docx"));
    EXPECT_EQ(ManuscriptSource::kindByExtension().size(), 6u);
    EXPECT_EQ(ManuscriptSource::extension("/a.b/Paper.TEX"), "tex");
    EXPECT_EQ(ManuscriptSource::extension("/a.b/README"), "");
}

// ---------------------------------------------------------------------------
// texlive-publishers-doc: thesis templates and journal samples as zipped
// projects and as folders.

namespace {

const fs::path publishersDoc = "/usr/share/doc/texlive-doc/latex";

bool havePublishersDoc() { return fs::exists(publishersDoc / "toptesi/toptesi-scudo-example.zip"); }

}  // namespace

TEST(ManuscriptSourceRealProjects, ZippedProjects) {
    if (!havePublishersDoc()) GTEST_SKIP() << "texlive-publishers-doc is not installed (scripts/install-deps --test)";
    struct Case {
        std::string archive;
        std::optional<Kind> kind;  // nothing: deeper than the scan, emptyFolder
        std::string main;
        std::vector<std::string> bibs;
    } cases[] = {
        {"toptesi/toptesi-scudo-example.zip", Kind::latex, "toptesi-scudo-example.tex", {"toptesi-scudo-example.bib"}},
        // The bibliography lies at depth 3, below the main file's folder.
        {"stellenbosch/templates/masters-sample.zip",
         Kind::latex,
         "masters-sample/USthesis_Masters.tex",
         {"masters-sample/backmatter/USbib-sample.bib"}},
        // Several projects in one archive: every bib file of the scan.
        {"suftesi/templates.zip",
         Kind::latex,
         "templates/book-customize/book-customize.tex",
         {"templates/tesi-magistrale/cognome-tesi.bib", "templates/tesi-triennale/cognome-tesi.bib",
          "templates/theses-template-article/theses-template.bib",
          "templates/theses-template-book/theses-template.bib"}},
        // Every file lies at depth 4 or deeper.
        {"yathesis/french/canevas-specimen.zip", std::nullopt, "", {}},
    };
    for (const Case& c : cases) {
        TestSupport::TempFolder work("quorlat-real-zip");
        const fs::path destination = work / "source";
        QuorlatCheck::ZipUnpacker::unpack(publishersDoc / c.archive, destination);
        if (!c.kind) {
            EXPECT_EQ(failureOf([&] { ManuscriptSource::fromFolder(destination); }), Failure::emptyFolder) << c.archive;
            continue;
        }
        const ManuscriptSource source = ManuscriptSource::fromFolder(destination);
        EXPECT_EQ(source.kind, *c.kind) << c.archive;
        EXPECT_EQ(source.main.lexically_relative(destination), c.main) << c.archive;
        EXPECT_EQ(relative(source.bibs, destination), c.bibs) << c.archive;
    }
}

namespace {

using TestSupport::gunzip;

// A project folder as its authors ship it: Debian compresses documentation
// files ("references.bib.gz"), so each .gz file is copied decompressed.
// Returns the copied files by relative path.
std::vector<std::pair<std::string, std::string>> copyProject(const fs::path& from, const TestSupport::TempFolder& to) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& item : fs::recursive_directory_iterator(from)) {
        if (!item.is_regular_file()) continue;
        std::string name = item.path().lexically_relative(from).string();
        std::string bytes = CheckCore::TextFile::bytes(item.path(), ZipUnpacker::maxArchiveBytes);
        if (name.ends_with(".gz")) {
            name.resize(name.size() - 3);
            bytes = gunzip(bytes);
        }
        to.write(name, bytes);
        files.emplace_back(name, std::move(bytes));
    }
    return files;
}

}  // namespace

// Folder projects, detected as the folder and again after zipping the folder
// and unpacking the archive.
TEST(ManuscriptSourceRealProjects, Folders) {
    if (!havePublishersDoc()) GTEST_SKIP() << "texlive-publishers-doc is not installed (scripts/install-deps --test)";
    struct Case {
        std::string folder;
        Kind kind;
        std::string main;
        std::vector<std::string> bibs;
    } cases[] = {
        {"cleanthesis", Kind::latex, "my-thesis.tex", {"bib-refs.bib"}},
        {"hagenberg-thesis/examples/HgbLabReportDE", Kind::latex, "main.tex", {"references.bib"}},
        {"hagenberg-thesis/examples/HgbThesisEN", Kind::latex, "main.tex", {"references.bib"}},
        {"udes-genie-these/Exemple", Kind::latex, "document.tex", {"references.bib"}},
        // Many samples of equal rank without a bibliography command: the
        // first by path at the shallowest depth, and every bib file.
        {"acmart",
         Kind::latex,
         "samples/sample-acmcp.tex",
         {"acmart.bib", "samples/abbrev.bib", "samples/sample-base.bib", "samples/software.bib"}},
    };
    for (const Case& c : cases) {
        if (!fs::exists(publishersDoc / c.folder)) {
            ADD_FAILURE() << c.folder << " is missing from texlive-publishers-doc";
            continue;
        }
        TestSupport::TempFolder copy("quorlat-real-folder");
        const auto files = copyProject(publishersDoc / c.folder, copy);
        std::vector<ZipFixture::File> entries;
        for (const auto& [name, bytes] : files) entries.push_back(ZipFixture::deflated("project/" + name, bytes));
        const fs::path archive = copy.write("project.zip", ZipFixture::archive(entries));
        TestSupport::TempFolder work("quorlat-real-folder-zip");
        ZipUnpacker::unpack(archive, work / "source");
        fs::remove(archive);

        // The folder detected, and the folder the paths are relative to.
        for (const auto& [opened, root] :
             {std::pair{copy.path(), copy.path()}, std::pair{work / "source", work / "source" / "project"}}) {
            const ManuscriptSource source = ManuscriptSource::fromFolder(opened);
            EXPECT_EQ(source.kind, c.kind) << c.folder;
            EXPECT_EQ(source.main.lexically_relative(root), c.main) << c.folder;
            EXPECT_EQ(relative(source.bibs, root), c.bibs) << c.folder;
        }
    }
}
