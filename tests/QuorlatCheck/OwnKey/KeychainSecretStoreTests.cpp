// The desktop keyring as the own key's store, under a D-Bus session of the
// test's own. The test runs this executable again inside the session it
// makes (dbus-run-session, with gnome-keyring-daemon unlocked by a password
// on its standard input, or with no keyring service, or with no bus at
// all); the run inside does the checks before the tests start and reports
// each failed check on standard output.

#include <gtest/gtest.h>

#include <libsecret/secret.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "QuorlatCheck/OwnKey/KeychainSchema.h"
#include "QuorlatCheck/OwnKey/KeychainSecretStore.h"
#include "QuorlatCheck/OwnKey/OwnKeyAccess.h"
#include "QuorlatCheck/OwnKey/OwnKeySettings.h"

using namespace QuorlatCheck;
namespace fs = std::filesystem;

namespace {

constexpr const char* childMode = "QUORLAT_KEYRING_CHECK";
const char* const testService = "com.quorlat.check.ownkey.test";
const char* const firstKey = "sk-ant-api03-KEYRING-FIRST-0000";
const char* const secondKey = "sk-ant-api03-KEYRING-SECOND-1111";

int failures = 0;

void check(bool holds, const std::string& what) {
    if (holds) return;
    ++failures;
    std::cout << "FAIL: " << what << std::endl;
}

// The items of the test's service, counted with libsecret itself.
int itemCount(const char* service, const char* account) {
    GError* error = nullptr;
    GList* found = secret_password_search_sync(&keychainSchema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               service, "account", account, nullptr);
    if (error) {
        g_error_free(error);
        return -1;
    }
    const int count = static_cast<int>(g_list_length(found));
    g_list_free_full(found, g_object_unref);
    return count;
}

std::optional<KeychainSecretStore::Failure> saveFailure(const SecretStore& store, const std::string& key) {
    try {
        store.save(key, "anthropic");
    } catch (const KeychainSecretStore::Error& e) {
        return e.failure();
    }
    return std::nullopt;
}

// Whether any file below `folder` holds `text`.
bool anyFileHolds(const fs::path& folder, const std::string& text) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (bytes.str().find(text) != std::string::npos) return true;
    }
    return false;
}

void checkUnlocked() {
    const KeychainSecretStore store(testService);
    check(!store.read("anthropic"), "a fresh keyring holds no key");
    store.save(std::string(firstKey), "anthropic");
    store.save(std::string(secondKey), "anthropic");
    check(store.read("anthropic") == secondKey, "the second save's key is read back");
    check(itemCount(testService, "anthropic") == 1, "saving twice leaves one item");
    check(!KeychainSecretStore("com.quorlat.check.other").read("anthropic"), "another service sees nothing");
    store.save(std::string(), "anthropic");
    check(!store.read("anthropic") && itemCount(testService, "anthropic") == 0, "an empty save removes the item");
    try {
        store.remove("anthropic");
        store.save(std::nullopt, "nobody");
    } catch (const std::exception& e) {
        check(false, std::string("deleting a missing item succeeds: ") + e.what());
    }

    // Through the settings, as the application keeps its key.
    SettingsStore settingsFile(fs::path(std::getenv("HOME")) / "settings.json");
    OwnKeySettings settings(settingsFile, std::make_shared<KeychainSecretStore>(OwnKeySettings::keychainService));
    const OwnKeyProvider& provider = OwnKeyProvider::anthropic();
    settings.saveKey(std::string(" ") + firstKey + "\n", provider);
    settings.saveKey(secondKey, provider);
    check(settings.storedKey("anthropic") == secondKey, "the settings read the saved key");
    check(itemCount(OwnKeySettings::keychainService, "anthropic") == 1, "one item for the provider");
    const auto resolved = OwnKeyAccess::resolve(settings, {});
    check(std::holds_alternative<OwnKeyAccess::Use>(resolved) &&
              std::get<OwnKeyAccess::Use>(resolved).secret == secondKey,
          "the key resolves as usable");
    settings.deleteKey(provider);
    check(!settings.storedKey("anthropic") && itemCount(OwnKeySettings::keychainService, "anthropic") == 0,
          "deleting removes the item");
}

void checkUnreachable(KeychainSecretStore::Failure expected) {
    const KeychainSecretStore store(OwnKeySettings::keychainService);
    const auto failure = saveFailure(store, firstKey);
    check(failure == expected,
          std::string("the save fails with its cause, got ") + (failure ? caseName(*failure) : "success"));
    try {
        store.remove("anthropic");
        check(false, "the delete fails too");
    } catch (const KeychainSecretStore::Error& e) {
        check(e.failure() == expected, "the delete names the same cause");
    }
    check(!store.read("anthropic"), "reading gives no key");

    SettingsStore settingsFile(fs::path(std::getenv("HOME")) / ".config" / "QuorlatCheck" / "settings.json");
    OwnKeySettings settings(settingsFile, std::make_shared<KeychainSecretStore>(OwnKeySettings::keychainService));
    try {
        settings.saveKey(secondKey, OwnKeyProvider::anthropic());
        check(false, "saving through the settings fails");
    } catch (const KeychainSecretStore::Error&) {
    }
    settings.setEnabled(true);
    check(std::holds_alternative<OwnKeyAccess::Off>(OwnKeyAccess::resolve(settings, {})), "resolve() is off");
    check(!anyFileHolds(std::getenv("HOME"), "KEYRING-FIRST") && !anyFileHolds(std::getenv("HOME"), "KEYRING-SECOND"),
          "no file under HOME holds the key");
}

// The run inside the session: checks, reports and ends before the tests.
const int childRun = [] {
    const char* mode = std::getenv(childMode);
    if (!mode) return 0;
    const std::string m = mode;
    try {
        if (m == "unlocked")
            checkUnlocked();
        else if (m == "no-service")
            checkUnreachable(KeychainSecretStore::Failure::noService);
        else if (m == "no-bus")
            checkUnreachable(KeychainSecretStore::Failure::noBus);
        else
            check(false, "unknown mode " + m);
    } catch (const std::exception& e) {
        check(false, std::string("threw: ") + e.what());
    }
    std::cout << "DONE " << m << std::endl;
    std::_Exit(failures == 0 ? 0 : 1);
}();

struct ShellRun {
    int status = -1;
    std::string out;
};

ShellRun runShell(const std::string& command) {
    ShellRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Keyring : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("keyring-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        self_ = fs::read_symlink("/proc/self/exe");
    }
    void TearDown() override { fs::remove_all(home_); }

    // The environment of a run inside: its own home, data, configuration
    // and runtime folders; no display to start a bus through.
    std::string environment(const std::string& mode) const {
        const std::string h = home_.string();
        return "env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY " + std::string(childMode) + "=" + mode +
               " HOME='" + h + "' XDG_DATA_HOME='" + h + "/.local/share' XDG_CONFIG_HOME='" + h +
               "/.config' XDG_CACHE_HOME='" + h + "/.cache' XDG_RUNTIME_DIR='" + h + "/run' ";
    }
    void expectClean(const ShellRun& run, const std::string& mode) {
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("DONE " + mode), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    }

    fs::path home_;
    fs::path self_;
};

bool have(const char* tool) { return runShell(std::string("command -v ") + tool + " >/dev/null 2>&1").status == 0; }

}  // namespace

TEST_F(Keyring, UnlockedKeyring) {
    ASSERT_TRUE(have("dbus-run-session") && have("gnome-keyring-daemon"))
        << "dbus and gnome-keyring are test packages (scripts/install-deps --test)";
    const std::string command =
        environment("unlocked") +
        "dbus-run-session -- sh -c 'eval \"$(printf %s test-password | gnome-keyring-daemon --unlock "
        "--components=secrets)\" >/dev/null && exec \"$0\"' '" +
        self_.string() + "' 2>/dev/null";
    expectClean(runShell(command), "unlocked");
}

TEST_F(Keyring, NoKeyringService) {
    ASSERT_TRUE(have("dbus-run-session"));
    // A session bus that can start no service at all.
    std::ofstream(home_ / "bus.conf")
        << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=)"
        << home_.string() << R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    const std::string command = environment("no-service") + "dbus-run-session --config-file='" +
                                (home_ / "bus.conf").string() + "' -- '" + self_.string() + "' 2>/dev/null";
    expectClean(runShell(command), "no-service");
}

TEST_F(Keyring, NoBus) {
    expectClean(runShell(environment("no-bus") + "'" + self_.string() + "' 2>/dev/null"), "no-bus");
}
