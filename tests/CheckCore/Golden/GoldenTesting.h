/*
 * Gives each golden test its own folder under the system temp directory, which lasts as long as
 * its ScratchFolder and takes files written from strings or indented JSON. The JSON builders make
 * paper files and case lists for tests to write into it.
 */
#pragma once
// What the golden harness's tests share: a scratch golden folder that is
// removed afterwards, and builders of its files.

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace GoldenTest {

namespace fs = std::filesystem;

struct ScratchFolder {
    fs::path root;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "quorlat-golden-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX inside the buffer itself. That is why the pattern
        // is passed as mutable data and root is built from the rewritten name.
        root = fs::path(::mkdtemp(pattern.data()));
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Copies are deleted because each copy's destructor would remove the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    void write(const std::string& relative, const std::string& text) const {
        const fs::path path = root / relative;
        // Parent folders are created first, so a nested relative path works even when the root is
        // still empty.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void writeJSON(const std::string& relative, const nlohmann::json& value) const { write(relative, value.dump(2)); }
    std::string read(const std::string& relative) const {
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

inline nlohmann::json paragraph(std::int64_t index, const std::string& text, std::int64_t page = 1) {
    return {{"index", index}, {"page", page}, {"kind", "body"}, {"text", text}};
}

// A paper file whose paragraphs are the given texts, all on page 1.
inline nlohmann::json paperFile(const std::vector<std::string>& texts) {
    nlohmann::json paragraphs = nlohmann::json::array();
    for (std::size_t i = 0; i < texts.size(); ++i)
        paragraphs.push_back(paragraph(static_cast<std::int64_t>(i), texts[i]));
    return {{"source", "test"},
            {"license", "CC0-1.0"},
            {"text", {{"source", "given"}, {"pageCount", 1}, {"paragraphs", paragraphs}}}};
}

inline nlohmann::json cases(const nlohmann::json& list) {
    return {{"version", 1}, {"description", "test cases"}, {"cases", list}};
}

}  // namespace GoldenTest
