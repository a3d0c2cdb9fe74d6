/*
 * writeAppFile reads the version on the calling thread. A detached thread then runs
 * writeAppFileNow with the real family folder and the current time. writeAppFileNow takes the
 * folder as a function, so a caller can supply any folder. It encodes the JSON, creates the folder
 * and writes the file with AtomicFile, and turns each failure into a log line and an empty result.
 */
#include "QuorlatCheck/Shell/FamilyFolderFiles.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QVariant>
#include <system_error>
#include <thread>

#include "CheckCore/PaperSources/FamilyContainer.h"
#include "QuorlatCheck/App/LaunchMode.h"
#include "QuorlatSupport/AtomicFile.h"
#include "QuorlatSupport/ISO8601.h"
#include "QuorlatSupport/Json.h"

namespace QuorlatCheck {

namespace fs = std::filesystem;

namespace {
Q_LOGGING_CATEGORY(familyLog, "com.quorlat.check.family")
}  // namespace

std::string FamilyFolderFiles::encoded(const App& app) {
    QuorlatSupport::Json json = QuorlatSupport::Json::object();
    json["edition"] = app.edition;
    json["version"] = app.version;
    json["writtenAt"] = QuorlatSupport::formatISO8601(app.writtenAt);
    return QuorlatSupport::dumpJson(json);
}

std::string FamilyFolderFiles::appVersion() {
    const QCoreApplication* application = QCoreApplication::instance();
    const QVariant value = application ? application->property("QuorlatCheckVersion") : QVariant();
    // Only a string or byte-array property counts. An unset property or a property of another type
    // gives "0", and so does an empty string.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) return "0";
    const std::string version = value.toString().toStdString();
    return version.empty() ? "0" : version;
}

void FamilyFolderFiles::writeAppFile() {
    if (isRunningTests()) return;
    // The version is evaluated in the lambda's capture, on the calling thread, so the detached
    // thread only holds a copied string and never reads the application object.
    std::thread([version = appVersion()] {
        // The family folder is resolved inside the thread, so any time spent finding it stays off
        // the launch.
        writeAppFileNow([] { return CheckCore::FamilyContainer::folder(); }, version, std::chrono::system_clock::now());
    }).detach();
}

std::optional<fs::path> FamilyFolderFiles::writeAppFileNow(const std::function<std::optional<fs::path>()>& familyFolder,
                                                           const std::string& version,
                                                           std::chrono::system_clock::time_point now) {
    const std::optional<fs::path> folder = familyFolder();
    if (!folder) {
        qCInfo(familyLog, "no family folder: app-check.json not written");
        return std::nullopt;
    }
    try {
        const std::string bytes = encoded(App{"check", version, now});
        std::error_code error;
        // create_directories reports no error when the folder already exists. A real error is
        // thrown into the catch below, so it is logged the same way as a failed write.
        fs::create_directories(*folder, error);
        if (error) throw std::system_error(error, "cannot create " + folder->string());
        const fs::path file = *folder / appFileName;
        QuorlatSupport::AtomicFile::write(file, bytes);
        return file;
    } catch (const std::exception& error) {
        qCCritical(familyLog, "app-check.json not written: %s", error.what());
        return std::nullopt;
    }
}

}  // namespace QuorlatCheck
