#pragma once
// Helpers shared by the session tests: whole-file reading.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace SessionTesting {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace SessionTesting
