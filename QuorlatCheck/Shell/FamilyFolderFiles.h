#pragma once
// The application's own files in the family folder shared with the sibling
// applications: the presence file "app-check.json", left at every launch so
// that the siblings see that this application is installed and which
// version last started. Writing it is a best-effort side job of start-up:
// in the background, never blocking the launch, never reaching the user;
// the next launch simply writes it again. Its only traces are log lines of
// the category "com.quorlat.check.family".

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace QuorlatCheck {

struct FamilyFolderFiles {
    FamilyFolderFiles() = delete;

    static constexpr const char* appFileName = "app-check.json";

    // The presence file's content.
    struct App {
        std::string edition = "check";
        std::string version;
        std::chrono::system_clock::time_point writtenAt;

        bool operator==(const App& other) const = default;
    };

    // One compact JSON object with sorted keys, slashes unescaped and the
    // date in UTC with whole seconds:
    // {"edition":"check","version":"1.2.0","writtenAt":"2025-03-01T09:30:00Z"}
    static std::string encoded(const App& app);

    // The application's version as the build configured it (the
    // application object's "QuorlatCheckVersion"), or "0" when it has none.
    static std::string appVersion();

    // Starts the writing of the presence file on a detached thread and
    // returns at once. Does nothing under the test runner
    // (isRunningTests()). Start-up calls it once, after the launch signal.
    static void writeAppFile();

    // The writing itself, on the calling thread: the family folder from
    // `familyFolder`; nothing but the info line when there is none; an
    // error line when the folder cannot be made or the file written.
    // Returns the file written.
    static std::optional<std::filesystem::path> writeAppFileNow(
        const std::function<std::optional<std::filesystem::path>()>& familyFolder, const std::string& version,
        std::chrono::system_clock::time_point now);
};

}  // namespace QuorlatCheck
