// scripts/install-deps against a fake dpkg-query and apt-get: it asks apt
// for exactly the packages of its group that are missing, and for nothing
// when none is. (A dpkg-query that fails because some package is unknown
// to it must not end the script before it installs them.)

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/Support/Files.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using TestSupport::writeScript;

namespace {

const fs::path script = fs::path(QUORLAT_SOURCE_DIR) / "scripts/install-deps";

// A folder of fake commands: dpkg-query lists every package asked for as
// installed except those in $FAKE_MISSING (and, like the real one, fails
// when any is missing); apt-get and sudo note their arguments.
struct FakeSystem : TestSupport::TempFolder {
    FakeSystem() : TempFolder("quorlat-install-deps") {
        fs::create_directories(path() / "bin");
        writeScript(path() / "bin/dpkg-query",
                    "shift 2\nstatus=0\nfor p in \"$@\"; do\n"
                    "  case \" $FAKE_MISSING \" in *\" $p \"*) echo \"dpkg-query: no packages found matching $p\" >&2; "
                    "status=1 ;;\n"
                    "  *) echo \"$p install ok installed\" ;; esac\ndone\nexit $status\n");
        writeScript(path() / "bin/apt-get", "echo \"$@\" >> \"$FAKE_LOG\"\n");
        writeScript(path() / "bin/sudo", "exec \"$@\"\n");
    }
    // The apt-get calls the script made for a group ("" or "--app").
    ProbeRunner::Result run(const std::string& group, const std::string& missing) const {
        const fs::path log = path() / "apt.log";
        fs::remove(log);
        const std::string command = "FAKE_MISSING='" + missing + "' FAKE_LOG='" + log.string() + "' PATH='" +
                                    (path() / "bin").string() + ":/usr/bin:/bin' " + script.string() + " " + group +
                                    " 2>/dev/null";
        auto result = ProbeRunner::run(command);
        std::ifstream in(log);
        result.out = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return result;
    }
};

}  // namespace

TEST(InstallDeps, AsksForExactlyTheMissingPackagesOfItsGroup) {
    const FakeSystem fake;
    const std::string install = "install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends ";
    const std::string update = "update -o DPkg::Lock::Timeout=300 -qq\n";
    struct Case {
        std::string group;
        std::string missing;
        std::string calls;  // what apt-get was asked, in order
    } cases[] = {
        {"", "", ""},
        {"", "cmake qt6-base-dev libgtest-dev", update + install + "cmake\n"},
        {"--app", "cmake qt6-base-dev libgtest-dev", update + install + "cmake qt6-base-dev\n"},
        {"--app", "qt6-base-dev qt6-svg-dev libsecret-1-dev",
         update + install + "qt6-base-dev qt6-svg-dev libsecret-1-dev\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group + " with missing: " + c.missing);
        const auto result = fake.run(c.group, c.missing);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.calls);
    }
    EXPECT_EQ(fake.run("--everything", "").status, 2);
}
