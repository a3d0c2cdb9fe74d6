#include "QuorlatCheckBridge/Updater/SignedUpdater.h"

#include <curl/curl.h>

#include <cstdio>
#include <fstream>

#include "QuorlatCheck/Updates/Check/AppUpdatePolicy.h"
#include "QuorlatCheckBridge/Updater/UpdateInstaller.h"
#include "QuorlatCheckBridge/Updater/UpdateVerifier.h"
#include "QuorlatSupport/Curl.h"

namespace fs = std::filesystem;

namespace QuorlatCheckBridge {

namespace {

constexpr std::size_t maxFeedBytes = 1'048'576;

struct Transfer {
    std::FILE* file = nullptr;  // the download, or null for the feed
    std::string body;
    std::uint64_t received = 0;
    std::uint64_t limit = 0;
    std::uint64_t unreported = 0;
    std::uint64_t reportEvery = 0;
    std::function<void(std::uint64_t)> progress;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

// Ends a transfer at the next report once its run is cancelled, also while
// it waits for a connection or for data that does not come.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(user);
    return transfer->cancelled && *transfer->cancelled ? 1 : 0;
}

size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (transfer->cancelled && *transfer->cancelled) return 0;
    if (transfer->received + n > transfer->limit) return 0;
    if (transfer->file) {
        if (std::fwrite(data, 1, n, transfer->file) != n) return 0;
    } else {
        transfer->body.append(data, n);
    }
    transfer->received += n;
    transfer->unreported += n;
    if (transfer->progress &&
        (transfer->unreported >= transfer->reportEvery || transfer->received == transfer->limit)) {
        transfer->progress(transfer->unreported);
        transfer->unreported = 0;
    }
    return n;
}

// One GET; returns an error text, or nothing when the transfer succeeded
// with status 200.
std::optional<std::string> get(const std::string& address, Transfer& transfer, long timeoutSeconds) {
    using namespace QuorlatSupport;
    if (!SignedUpdater::isAllowedAddress(address)) return "The update address is not a secure address.";
    Curl::initOnce();
    Curl::Easy easy(curl_easy_init());
    if (!easy) return "The update could not be fetched.";
    curl_easy_setopt(easy.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, 15L);
    // An inactivity time-out: a slow but steady transfer never ends early.
    curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(easy.get());
    if (transfer.cancelled && *transfer.cancelled) return std::string();
    if (code != CURLE_OK) return std::string("The update could not be fetched: ") + curl_easy_strerror(code) + ".";
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return "The update server answered with status " + std::to_string(status) + ".";
    return std::nullopt;
}

}  // namespace

bool SignedUpdater::isAllowedAddress(const std::string& address) {
    using namespace QuorlatSupport;
    Curl::initOnce();
    Curl::Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
    const std::string scheme = Curl::lowerASCII(Curl::urlPart(url.get(), CURLUPART_SCHEME));
    const std::string host = Curl::urlPart(url.get(), CURLUPART_HOST);
    if (host.empty()) return false;
    return scheme == "https" || (scheme == "http" && Curl::isLoopbackHost(host));
}

SignedUpdater::SignedUpdater(UpdateUserDriver& driver, SignedUpdaterSettings settings)
    : driver_(driver), settings_(std::move(settings)), cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

SignedUpdater::~SignedUpdater() {
    *cancelled_ = true;
    if (worker_.joinable()) worker_.join();
}

void SignedUpdater::start() {
    if (!UpdatePublicKey::fromBase64(settings_.publicKey))
        throw UpdaterStartError("The application's update signing key is not valid.");
    if (settings_.feedAddress.rfind("https://", 0) != 0 || !isAllowedAddress(settings_.feedAddress))
        throw UpdaterStartError("The application's update feed is not a secure address.");
    if (!UpdateInstaller::isReplaceable(settings_.installFolder))
        throw UpdaterStartError("The application's folder cannot be replaced by this user.");
}

void SignedUpdater::run(std::function<void()> work) {
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread(std::move(work));
}

void SignedUpdater::postMain(std::function<void()> job) {
    settings_.post([alive = std::weak_ptr<bool>(alive_), job = std::move(job)] {
        if (alive.lock()) job();
    });
}

std::function<void()> SignedUpdater::canceller() {
    // Called on the main thread. The run ends at once, so that the next
    // check can start while the cancelled run's worker winds down; what that
    // worker still hands over finds its run ended and does nothing.
    return [this, alive = std::weak_ptr<bool>(alive_), cancelled = cancelled_] {
        *cancelled = true;
        if (alive.lock()) finish(cancelled);
    };
}

bool SignedUpdater::end(const Run& run) {
    if (run != cancelled_ || !inProgress_) return false;
    inProgress_ = false;
    return true;
}

void SignedUpdater::fail(const Run& run, const std::string& description) {
    if (end(run)) driver_.updaterError(UpdateError{description, std::nullopt, {}}, [] {});
}

void SignedUpdater::checkForUpdatesUserInitiated() {
    if (inProgress_) return;
    inProgress_ = true;
    // Each run has a flag of its own: a cancelled run keeps its flag set for
    // the workers still winding down.
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    driver_.userInitiatedCheckBegan(canceller());
    std::string feed = settings_.feedAddress;
    if (auto override = driver_.feedAddress(); override && isAllowedAddress(*override)) feed = *override;
    run([this, feed, cancelled = cancelled_] {
        Transfer transfer;
        transfer.limit = maxFeedBytes;
        transfer.cancelled = cancelled;
        const auto error = get(feed, transfer, 15);
        std::vector<UpdateFeedItem> items;
        std::optional<std::string> problem = error;
        if (!problem) {
            try {
                items = UpdateFeedItem::feed(transfer.body);
            } catch (...) {
                problem = "The update feed cannot be read.";
            }
        }
        postMain([this, items, problem, cancelled] {
            if (*cancelled) return finish(cancelled);
            if (problem) return fail(cancelled, *problem);
            const UpdateFeedItem* newest = nullptr;
            for (const auto& item : items)
                if (!newest || QuorlatCheck::AppUpdatePolicy::compareVersions(item.version, newest->version) > 0)
                    newest = &item;
            const auto key = UpdatePublicKey::fromBase64(settings_.publicKey);
            // Nothing newer than the running version is on offer: up to date,
            // whether the newest item is this version or an older one.
            if (!newest ||
                QuorlatCheck::AppUpdatePolicy::compareVersions(newest->version, settings_.runningVersion) <= 0) {
                finish(cancelled);
                return driver_.noUpdateFound(
                    UpdateError{"Quorlat Check " + settings_.runningVersion + " is the newest version.", std::nullopt,
                                static_cast<std::int64_t>(NoUpdateReason::onLatestVersion)},
                    [] {});
            }
            const auto verdict = UpdateVerifier::checkItem(*newest, *key, settings_.runningVersion);
            if (!verdict.accepted) return fail(cancelled, "The update was refused: " + verdict.reason + ".");
            found(*newest);
        });
    });
}

void SignedUpdater::found(const UpdateFeedItem& item) {
    driver_.updateFound(UpdateItem{item.informationOnly, item.version},
                        [this, item, cancelled = cancelled_](UpdateChoice choice) {
                            if (choice != UpdateChoice::install || *cancelled) return finish(cancelled);
                            if (item.informationOnly) return finish(cancelled);
                            download(item);
                        });
}

void SignedUpdater::download(const UpdateFeedItem& item) {
    driver_.downloadInitiated(canceller());
    driver_.downloadExpectedLength(item.length);
    run([this, item, cancelled = cancelled_] {
        std::error_code ignored;
        fs::create_directories(settings_.downloadFolder, ignored);
        const fs::path file = settings_.downloadFolder / "QuorlatCheck-update.zip";
        std::optional<std::string> problem;
        std::FILE* out = std::fopen(file.c_str(), "wbe");
        if (!out) {
            problem = "The update cannot be saved for checking.";
        } else {
            Transfer transfer;
            transfer.file = out;
            transfer.limit = item.length;
            transfer.reportEvery = std::max<std::uint64_t>(item.length / 100, 65'536);
            transfer.cancelled = cancelled;
            transfer.progress = [this, cancelled](std::uint64_t n) {
                postMain([this, n, cancelled] {
                    if (!*cancelled) driver_.downloadReceived(n);
                });
            };
            problem = get(item.url, transfer, 60);
            if (std::fclose(out) != 0 && !problem) problem = "The update cannot be saved for checking.";
        }
        if (!problem && !*cancelled) {
            const auto key = UpdatePublicKey::fromBase64(settings_.publicKey);
            auto verdict = UpdateVerifier::check(item, *key, settings_.runningVersion, file);
            if (!verdict.accepted) problem = "The update was refused: " + verdict.reason + ".";
        }
        if (problem || *cancelled) {
            fs::remove(file, ignored);
            postMain([this, problem, cancelled] {
                if (*cancelled) return finish(cancelled);
                fail(cancelled, *problem);
            });
            return;
        }
        postMain([this, item, file, cancelled] {
            if (*cancelled) {
                std::error_code ignored;
                fs::remove(file, ignored);
                return finish(cancelled);
            }
            driver_.extractionStarted();
            driver_.extractionProgress(0);
            run([this, item, file, cancelled] {
                std::optional<std::string> problem;
                try {
                    UpdateInstaller::stage(file, settings_.installFolder);
                } catch (const std::exception& error) {
                    problem = std::string("The update cannot be unpacked: ") + error.what() + ".";
                }
                std::error_code ignored;
                fs::remove(file, ignored);
                postMain([this, item, problem, cancelled] {
                    if (problem) return fail(cancelled, *problem);
                    driver_.extractionProgress(1);
                    extracted(item);
                });
            });
        });
    });
}

void SignedUpdater::extracted(const UpdateFeedItem&) {
    driver_.readyToInstallAndRelaunch([this, cancelled = cancelled_](UpdateChoice choice) {
        if (choice != UpdateChoice::install) {
            UpdateInstaller::discard(settings_.installFolder);
            finish(cancelled);
            return driver_.installationDismissed();
        }
        install(cancelled);
    });
}

void SignedUpdater::install(const Run& run) {
    driver_.installingUpdate(false, [] {});
    try {
        UpdateInstaller::swapIn(settings_.installFolder);
    } catch (const std::exception& error) {
        return fail(run, std::string("The update cannot be installed: ") + error.what() + ".");
    }
    finish(run);
    if (settings_.relaunch) settings_.relaunch();
    driver_.installedAndRelaunched([] {});
}

}  // namespace QuorlatCheckBridge
