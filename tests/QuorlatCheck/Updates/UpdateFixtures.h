#pragma once
// What the update tests share: an update client over a fake plug-in in a
// folder of the test's, and the update state of an answer the settings
// keep.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Updates/AppUpdates.h"
#include "QuorlatCheck/Updates/UpdateClient.h"

namespace UpdatesTest {

// A signing key of the right length.
inline const std::string validKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

// The environment of a client whose application lies in `folder`/app, with
// the plug-in's file in its plug-ins folder and an https feed: it loads
// `plugin`, and logs and opens nothing. Callers change what they need after.
inline QuorlatCheck::UpdateClient::Environment clientEnvironment(const std::filesystem::path& folder, QObject& plugin) {
    using QuorlatCheck::UpdateClient;
    std::filesystem::create_directories(folder / "app" / "plugins");
    std::ofstream(folder / "app" / "plugins" / UpdateClient::pluginFileName) << "plug-in";
    UpdateClient::Environment made;
    made.pluginsFolder = folder / "app" / "plugins";
    made.installFolder = folder / "app";
    made.feedAddress = "https://updates.test/feed.json";
    made.publicKey = validKey;
    made.load = [&plugin](const std::filesystem::path&, std::string&) -> QObject* { return &plugin; };
    made.log = [](const std::string&) {};
    made.openAddress = [](const std::string&) {};
    return made;
}

// The update state of version 2.1.0 on check-linux, direct channel, whose
// stored answer for its platform is `answer`, checked a moment ago so that
// nothing is fetched while the tests run.
inline std::unique_ptr<QuorlatCheck::AppUpdates> storedAnswerUpdates(
    QuorlatCheck::SettingsStore& settings, const std::string& answer, QuorlatCheck::UpdateClient* client,
    std::function<void(const std::string&)> openAddress, const std::string& makerHost = {}) {
    using namespace QuorlatCheck;
    settings.set(SettingsKey::appUpdateAnswer, R"({"platforms":{"check-linux":)" + answer + "}}");
    settings.set(SettingsKey::appUpdateCheckedAt, "2100-01-01T00:00:00Z");
    AppUpdateChecker checker;
    checker.makerHost = makerHost;
    checker.platform = "check-linux";
    checker.version = "2.1.0";
    checker.defaults = &settings;
    AppUpdates::Services services;
    services.now = [] { return std::chrono::system_clock::from_time_t(4'102'444'800); };
    services.client = client;
    services.openAddress = std::move(openAddress);
    return std::make_unique<AppUpdates>(checker, AppUpdateChannel::direct, services);
}

}  // namespace UpdatesTest
