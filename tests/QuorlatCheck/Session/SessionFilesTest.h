#pragma once
// The fixture of the tests over the session's real files: a temporary folder
// that holds the settings and, as XDG_DATA_HOME, the application's data (work
// folders, trails kept in its storage); checks run offline and by rules
// alone. The entries the sessions remember are collected in `remembered`.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatCheck/App/RecentManuscript.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"
#include "QuorlatCheck/Session/CheckRun.h"
#include "QuorlatCheck/Session/DiskQueue.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "tests/QuorlatCheck/Session/SessionFakes.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck::TestFakes {

class SessionFilesTest : public ::testing::Test {
protected:
    TestSupport::TempFolder folder{"session-files"};
    SettingsStore settings{folder / "settings.json"};
    std::optional<std::string> previousDataHome;
    std::vector<RecentManuscript> remembered;

    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) previousDataHome = old;
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        registerDefaultSettings(settings);
        settings.set(SettingsKey::lookUpOnline, false);
        settings.set(SettingsKey::useModel, false);
    }
    void TearDown() override {
        // Nothing the sessions wrote is still being written when the folder
        // goes, nor when the process ends.
        DiskQueue::drainAll();
        if (previousDataHome) {
            ::setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    // A copy of the sample project (manuscript, bibliography and papers)
    // opened as a folder; the manuscript lies in "manuscript".
    static ManuscriptSource copySample(const std::filesystem::path& where) {
        namespace fs = std::filesystem;
        fs::create_directories(where.parent_path());
        fs::copy(ManuscriptLoader::sampleSource().folder.value(), where, fs::copy_options::recursive);
        return ManuscriptSource{ManuscriptSource::Kind::latex,
                                where / "manuscript" / "main.tex",
                                {where / "manuscript" / "references.bib"},
                                where};
    }

    // Waits until a run other than `before` has ended.
    static bool nextRunEnded(const ManuscriptSession& session, const CheckRun* before = nullptr) {
        return processUntil([&] { return session.run() && session.run() != before && session.run()->ended(); });
    }

    // The decision the trail file holds for `claim`, if the file holds one.
    static std::optional<CheckCore::Trail::UserDecision> decisionIn(const std::filesystem::path& trailFile,
                                                                    const CheckCore::Claim& claim) {
        const auto loaded = CheckCore::TrailFile(trailFile).load();
        if (!loaded.trail) return std::nullopt;
        const auto hash = CheckRun::claimHash(claim);
        for (const auto& check : loaded.trail->checks)
            if (check.claimHash == hash) return check.userDecision;
        return std::nullopt;
    }
};

}  // namespace QuorlatCheck::TestFakes
