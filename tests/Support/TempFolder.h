#pragma once
// A new folder under the system's temporary folder for one test, removed
// with everything in it when the object goes out of scope.

#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace TestSupport {

class TempFolder {
public:
    // The folder's name is `prefix` followed by a unique suffix; its path is
    // canonical, so that it compares equal to the paths readers resolve.
    explicit TempFolder(const std::string& prefix = "quorlat-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = ::mkdtemp(buffer.data());
        if (!made) throw std::runtime_error("cannot make a temporary folder from " + pattern);
        path_ = std::filesystem::canonical(made);
    }
    // A test may have taken the owner's permissions from the folder itself;
    // they are given back first so that nothing stays behind.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Writes `bytes` into the file `name` below the folder, making the
    // folders on the way; returns the file's path.
    std::filesystem::path write(const std::filesystem::path& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace TestSupport
