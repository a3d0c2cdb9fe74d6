/*
 * Tests FilePaths::isInside against a real temporary tree. The tree holds a link leading out of
 * the project, a relative link back inside it, a two-link loop, and a link aliasing the whole
 * project. Existing links are followed. Missing parts are compared by their normalised text. A
 * folder is never inside itself, except the root.
 */
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "CheckCore/Text/FilePaths.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using CheckCore::FilePaths;

namespace {

struct Tree : TestSupport::TempFolder {
    fs::path root;
    Tree() : TempFolder("quorlat-paths"), root(path()) {
        // root/project/{main.tex, sub/ch.tex, out -> root/outside, self -> .}
        // root/outside/secret.bib; root/projectx/x
        fs::create_directories(root / "project/sub");
        fs::create_directories(root / "outside");
        fs::create_directories(root / "projectx");
        std::ofstream(root / "project/main.tex") << "x";
        std::ofstream(root / "project/sub/ch.tex") << "x";
        std::ofstream(root / "outside/secret.bib") << "x";
        std::ofstream(root / "projectx/x") << "x";
        fs::create_directory_symlink(root / "outside", root / "project/out");
        // The relative target is resolved from the link's own folder, so sub/up leads back to sub.
        fs::create_directory_symlink("../sub", root / "project/sub/up");  // points back inside
        // Each of these two links points at the other, so neither resolves.
        fs::create_symlink("loop2", root / "project/loop1");
        fs::create_symlink("loop1", root / "project/loop2");
        fs::create_directory_symlink(root / "project", root / "alias");
    }
};

}  // namespace

// The "projectx" case fails if containment is tested by plain string prefix.
TEST(FilePaths, ContainmentAgainstRealLinks) {
    Tree t;
    const fs::path p = t.root / "project";
    struct Case {
        fs::path file;
        fs::path folder;
        bool inside;
        const char* why;
    } cases[] = {
        {p / "main.tex", p, true, "plain file"},
        {p / "sub/ch.tex", p, true, "nested file"},
        {p / "sub/../main.tex", p, true, ".. that stays inside"},
        {p / "missing/file.bib", p, true, "a missing file inside"},
        {p, p, false, "a folder is not inside itself"},
        {p / ".", p, false, "nor through '.'"},
        {p / "out/secret.bib", p, false, "a link pointing outside"},
        {p / "missing/../out/secret.bib", p, false, "'..' through a missing folder, then a link out"},
        {p / "sub/up/ch.tex", p, true, "a link that stays inside"},
        {p / "../outside/secret.bib", p, false, "'..' escaping"},
        {t.root / "projectx/x", p, false, "a sibling that extends the name"},
        {t.root / "alias/main.tex", p, true, "the folder reached through a link"},
        {p / "main.tex", t.root / "alias", true, "the folder given as a link"},
        {p / "loop1", p, false, "a link loop is never inside"},
        {p / "main.tex", "/", true, "the root holds everything"},
        {"/", "/", true, "the root holds itself"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilePaths::isInside(c.file, c.folder), c.inside) << c.why << ": " << c.file << " in " << c.folder;
}

// For paths that do not exist, "." and ".." are collapsed as text. A trailing slash on the folder
// still does not make "ab" count as inside "a".
TEST(FilePaths, MissingPathsCompareByTheirStandardisedText) {
    EXPECT_TRUE(FilePaths::isInside("/nonexistent-quorlat/a/./b/../c", "/nonexistent-quorlat/a"));
    EXPECT_FALSE(FilePaths::isInside("/nonexistent-quorlat/a/../c", "/nonexistent-quorlat/a"));
    EXPECT_FALSE(FilePaths::isInside("/nonexistent-quorlat/ab", "/nonexistent-quorlat/a/"));
}
