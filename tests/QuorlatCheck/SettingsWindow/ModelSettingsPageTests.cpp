// The model page over the real model store and a loopback server: what the
// memory allows, the progress, cancelling, a failure with its retry, the
// look at the disk on each showing, and removal keeping the user's choice.

#include <httplib.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "CheckCore/Text/SHA256Digest.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/SettingsWindow/ModelSettingsPage.h"
#include "tests/QuorlatCheck/SettingsWindow/SettingsFixture.h"

using namespace SettingsTests;
namespace fs = std::filesystem;
using Phase = JudgeModelStore::Phase;

namespace {

const std::string& payload() {
    static const std::string bytes = [] {
        std::string s(400'000, '\0');
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
        return s;
    }();
    return bytes;
}

// /model answers the file; /hold sends a little and waits until released
// or the client goes; /missing is 404.
class ModelServer {
public:
    ModelServer() {
        server_.Get("/model", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(payload(), "application/octet-stream");
        });
        server_.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(payload().size(), "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) return sink.write(payload().data(), 50'000);
                                         std::unique_lock lock(mutex_);
                                         while (!released_ && sink.is_writable())
                                             changed_.wait_for(lock, std::chrono::milliseconds(20));
                                         return false;
                                     });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ModelServer() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

struct ModelPageFixture {
    ModelServer server;
    TestSupport::TempFolder models{"quorlat-model-page"};
    std::unique_ptr<SettingsFixture> f;

    explicit ModelPageFixture(const std::string& path) {
        JudgeModelStore::Environment environment;
        environment.model = {server.url(path), "judge.gguf", payload().size(), CheckCore::SHA256Digest::hex(payload())};
        environment.folder = models.path();
        environment.freeSpace = [] { return std::nullopt; };
        f = std::make_unique<SettingsFixture>(std::make_unique<JudgeModelStore>(std::move(environment)));
    }
    fs::path file() const { return models / "judge.gguf"; }
    bool settled() const {
        const Phase phase = f->model->state().phase;
        return phase != Phase::downloading && phase != Phase::verifying;
    }
};

}  // namespace

TEST(ModelSettingsPage, TheDownloadPercentRoundsHalvesUp) {
    for (const auto& [fraction, percent] : std::vector<std::pair<double, int>>{
             {0, 0}, {0.125, 13}, {0.124, 12}, {0.005, 1}, {0.5, 50}, {1, 100}, {1.2, 100}, {-0.1, 0}})
        EXPECT_EQ(ModelSettingsPage::downloadPercent(fraction), percent) << fraction;
}

TEST(ModelSettingsPage, TooLittleMemoryShowsOnlyTheNoteEvenWhenInstalled) {
    for (const auto& [memory, controls] :
         std::vector<std::pair<std::uint64_t, bool>>{{6'999'999'999ULL, false}, {7'000'000'000ULL, true}}) {
        SCOPED_TRACE(memory);
        ModelPageFixture m("/model");
        std::ofstream(m.file(), std::ios::binary) << payload();
        m.f->memory = memory;
        m.f->open("model");
        EXPECT_EQ(m.f->find<QLabel>("ui.settings.model.name")->text(), "Qwen3 4B (Q4_K_M)");
        EXPECT_EQ(m.f->find<QLabel>("ui.settings.model.size")->text().toStdString(), formattedByteCount(2'497'281'120));
        EXPECT_EQ(m.f->find("ui.settings.model.lowMemory") != nullptr, !controls);
        EXPECT_EQ(m.f->find("ui.settings.model.use") != nullptr, controls);
        EXPECT_EQ(m.f->find("ui.settings.model.download"), nullptr);
    }
}

TEST(ModelSettingsPage, DownloadsShowsProgressAndCancelReturnsToTheDownloadButton) {
    ModelPageFixture m("/hold");
    SettingsFixture& f = *m.f;
    f.open("model");
    f.click("ui.settings.model.download");
    ASSERT_TRUE(waitUntil([&] { return f.find("ui.settings.model.cancel") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return f.model->state().fraction > 0; }));
    QCoreApplication::processEvents();
    const int percent = ModelSettingsPage::downloadPercent(f.model->state().fraction);
    EXPECT_EQ(f.find<QLabel>("ui.settings.model.downloading")->text().toStdString(),
              localizedFormat("settings.model.downloading", {std::int64_t{percent}}));
    EXPECT_GT(f.find<QProgressBar>("ui.settings.model.progress")->value(), 0);
    f.click("ui.settings.model.cancel");
    ASSERT_TRUE(waitUntil([&] { return m.settled(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.model->state().phase, Phase::notInstalled);
    EXPECT_NE(f.find("ui.settings.model.download"), nullptr);
    EXPECT_EQ(f.find("ui.settings.model.failed"), nullptr);
}

TEST(ModelSettingsPage, AFailureShowsItsMessageAndRetryAndIsReplacedOnReturn) {
    ModelPageFixture m("/missing");
    SettingsFixture& f = *m.f;
    SettingsWindow& window = f.open("model");
    f.click("ui.settings.model.download");
    ASSERT_TRUE(waitUntil([&] { return m.settled(); }));
    QCoreApplication::processEvents();
    auto* message = f.find<QLabel>("ui.settings.model.failed");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text().toStdString(), localizedFormat("model.error.http", {std::int64_t{404}}));
    EXPECT_NE(f.find("ui.settings.model.retry"), nullptr);
    // Leaving and coming back looks at the disk: a file of the exact size is installed.
    window.select(SettingsCategory::general);
    std::ofstream(m.file(), std::ios::binary) << payload();
    window.select(SettingsCategory::model);
    EXPECT_TRUE(waitUntil([&] { return f.find("ui.settings.model.use") != nullptr; }));
    EXPECT_EQ(f.model->state().phase, Phase::installed);
    EXPECT_EQ(f.find("ui.settings.model.failed"), nullptr);
}

TEST(ModelSettingsPage, DownloadingInstallsAndRemovingKeepsTheUseChoice) {
    ModelPageFixture m("/model");
    SettingsFixture& f = *m.f;
    f.settings.set(SettingsKey::useModel, false);
    f.open("model");
    f.click("ui.settings.model.download");
    ASSERT_TRUE(waitUntil([&] { return m.settled(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(f.model->state().phase, Phase::installed);
    auto* use = f.find<QCheckBox>("ui.settings.model.use");
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->isChecked());
    use->setChecked(true);
    EXPECT_TRUE(f.settings.boolean(SettingsKey::useModel));
    f.click("ui.settings.model.remove");
    EXPECT_FALSE(fs::exists(m.file()));
    EXPECT_NE(f.find("ui.settings.model.download"), nullptr);
    EXPECT_TRUE(f.settings.boolean(SettingsKey::useModel)) << "removing changed the user's choice";
}
