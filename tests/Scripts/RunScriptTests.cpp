// scripts/run with a display registers the built program, for this user, as
// the desktop's handler of quorlat-check: links, which is how the sibling
// applications' replies reach it. The script runs in a copy of the tree
// whose package installer and build do nothing and whose program only notes
// its arguments, with every XDG folder temporary.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/Support/Files.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using TestSupport::readFile;
using TestSupport::writeScript;

namespace {

// A tree with scripts/run, the desktop entry it registers, a package
// installer and a build that do nothing, and a program that notes what it
// was started with; its folder's name needs quoting in a desktop entry.
struct RunTree : TestSupport::TempFolder {
    fs::path root;
    fs::path program = root / "build" / "bin" / "QuorlatCheck";
    fs::path data = path() / "data";
    fs::path tools = path() / "tools";
    fs::path calls = path() / "calls";

    explicit RunTree(const std::string& name = "a \"tree\" with $ and % and \\")
        : TempFolder("quorlat-run"), root(path() / name) {
        fs::create_directories(root / "scripts");
        fs::copy_file(fs::path(QUORLAT_SOURCE_DIR) / "scripts" / "run", root / "scripts" / "run");
        fs::create_directories(root / "QuorlatCheck" / "Shell");
        fs::copy_file(fs::path(QUORLAT_SOURCE_DIR) / "QuorlatCheck" / "Shell" / "quorlat-check.desktop",
                      root / "QuorlatCheck" / "Shell" / "quorlat-check.desktop");
        writeScript(root / "scripts" / "install-deps", "exit 0\n");
        writeScript(root / "scripts" / "build", "echo 'ninja: no work to do.'\n");
        writeScript(program, "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started-with\"\n");
        // The desktop's tools, noting how they were asked.
        for (const char* tool : {"update-desktop-database", "xdg-mime"})
            writeScript(tools / tool, std::string("echo \"") + tool + " $*\" >> '" + calls.string() + "'\n");
    }

    // Which desktop tools scripts/run finds: ones that note how they were
    // asked, this system's own, or none (PATH then holds only the commands
    // the script needs).
    enum class Tools { noting, system, none };

    // scripts/run as on a desktop.
    ProbeRunner::Result run(const std::string& arguments, Tools which = Tools::noting) const {
        std::string searchPath = ProbeRunner::quote(tools.string()) + ":/usr/bin:/bin";
        if (which == Tools::system) searchPath = "/usr/bin:/bin";
        if (which == Tools::none) {
            const fs::path bare = path() / "bare";
            fs::create_directories(bare);
            for (const char* command : {"bash", "env", "sh", "dirname", "mkdir", "mktemp", "cmp", "chmod", "mv", "rm"})
                if (!fs::exists(bare / command)) fs::create_symlink(fs::path("/usr/bin") / command, bare / command);
            searchPath = ProbeRunner::quote(bare.string());
        }
        return ProbeRunner::run(
            "/usr/bin/env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:99 HOME=" +
            ProbeRunner::quote(path().string()) + " XDG_DATA_HOME=" + ProbeRunner::quote(data.string()) +
            " XDG_CONFIG_HOME=" + ProbeRunner::quote((path() / "config").string()) + " PATH=" + searchPath + " " +
            ProbeRunner::quote((root / "scripts" / "run").string()) + " " + arguments + " 2>&1");
    }
    fs::path entry() const { return data / "applications" / "quorlat-check.desktop"; }
};

// The Exec= value of a desktop entry read back as a desktop launcher reads
// it: string escapes first, then the quoted argument's.
std::string firstArgument(std::string exec) {
    std::string unescaped;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') ++i;
        unescaped += exec[i];
    }
    if (unescaped.empty() || unescaped.front() != '"') return {};
    std::string argument;
    for (std::size_t i = 1; i < unescaped.size(); ++i) {
        if (unescaped[i] == '"') return argument;
        if (unescaped[i] == '\\' && i + 1 < unescaped.size()) ++i;
        if (unescaped[i] == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') ++i;
        argument += unescaped[i];
    }
    return {};
}

}  // namespace

TEST(RunScript, RegistersTheBuiltProgramAsTheHandlerOfItsLinks) {
    const RunTree tree;
    const auto first = tree.run("paper.tex");
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(readFile(tree.program.parent_path() / "started-with"), "paper.tex\n") << first.out;

    const std::string entry = readFile(tree.entry());
    ASSERT_FALSE(entry.empty()) << first.out;
    EXPECT_NE(entry.find("x-scheme-handler/quorlat-check;"), std::string::npos) << entry;
    const auto exec = entry.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << entry;
    const std::string line = entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6);
    EXPECT_TRUE(line.ends_with("\" %U")) << line;
    EXPECT_EQ(firstArgument(line), tree.program.string()) << line;
    EXPECT_EQ(readFile(tree.calls), "update-desktop-database " + (tree.data / "applications").string() +
                                        "\nxdg-mime default quorlat-check.desktop x-scheme-handler/quorlat-check\n");
    EXPECT_NE(first.out.find("run: registered this build for quorlat-check: links"), std::string::npos) << first.out;
    EXPECT_EQ(fs::status(tree.entry()).permissions() & fs::perms::all, fs::perms(0644));

    // Registered already: nothing is written or asked again.
    const auto second = tree.run("");
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(readFile(tree.entry()), entry);
    EXPECT_EQ(readFile(tree.calls).find("xdg-mime", 1), readFile(tree.calls).rfind("xdg-mime")) << "asked twice";
    EXPECT_EQ(second.out.find("registered"), std::string::npos) << second.out;
    for (const auto& each : fs::directory_iterator(tree.data / "applications"))
        EXPECT_EQ(each.path().filename(), "quorlat-check.desktop") << "nothing else is left there";
}

TEST(RunScript, RegistersWithoutTheDesktopsTools) {
    const RunTree tree;
    const auto run = tree.run("", RunTree::Tools::none);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(tree.entry())) << run.out;
    EXPECT_FALSE(fs::exists(tree.calls));
}

// The desktop's own reading of the entry (GIO, as the siblings open links):
// a reply link starts the built program with the link.
TEST(RunScript, AReplyLinkOpenedThroughTheDesktopStartsTheBuiltProgram) {
    if (std::system("command -v gio >/dev/null 2>&1") != 0 ||
        std::system("command -v xdg-mime >/dev/null 2>&1 || command -v update-desktop-database >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no gio, or neither xdg-mime nor update-desktop-database";
    // (GIO looks for the program before expanding a "%%" in its path: a
    // folder named with "%" is left out here.)
    const RunTree tree("a \"tree\" with $ and \\");
    ASSERT_EQ(tree.run("", RunTree::Tools::system).status, 0);
    const std::string link = "quorlat-check://text-ready?request=abc-1&edition=lumsey";
    fs::remove(tree.program.parent_path() / "started-with");
    const auto opened =
        ProbeRunner::run("env -u DBUS_SESSION_BUS_ADDRESS HOME=" + ProbeRunner::quote(tree.path().string()) +
                         " XDG_DATA_HOME=" + ProbeRunner::quote(tree.data.string()) +
                         " XDG_CONFIG_HOME=" + ProbeRunner::quote((tree.path() / "config").string()) + " gio open " +
                         ProbeRunner::quote(link) + " 2>&1");
    ASSERT_EQ(opened.status, 0) << opened.out;
    const fs::path started = tree.program.parent_path() / "started-with";
    for (int i = 0; i < 100 && !fs::exists(started); ++i) ::usleep(50'000);
    EXPECT_EQ(readFile(started), link + "\n");
}
