#pragma once
// What every fuzz target shares: libFuzzer's entry point, a scratch folder
// of the process's own where inputs are written as files (the readers are
// run on files, as the probe runs them), and a check that aborts with a
// message, which libFuzzer reports as a crash and keeps the input of.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace Fuzz {

// An input that breaks what the reader promises: stop the run here.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::abort();
}

// A folder of this process's own under $TMPDIR (or /tmp), emptied for each
// input by fresh(); removed at exit.
class Scratch {
public:
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorlat-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("fuzz: mkdtemp");
            std::abort();
        }
        root_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // An empty folder "work" inside the scratch folder.
    const std::filesystem::path& fresh() {
        work_ = root_ / "work";
        std::error_code ec;
        std::filesystem::remove_all(work_, ec);
        std::filesystem::create_directories(work_);
        return work_;
    }

    const std::filesystem::path& root() const noexcept { return root_; }

private:
    std::filesystem::path root_;
    std::filesystem::path work_;
};

inline Scratch& scratch() {
    static Scratch instance;
    return instance;
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "the scratch file could be written");
}

// The input written as file `name` in a fresh scratch folder: how the
// single-file targets hand libFuzzer's bytes to a reader.
inline std::filesystem::path inputFile(const std::uint8_t* data, std::size_t size, const char* name) {
    const std::filesystem::path file = scratch().fresh() / name;
    writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    return file;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace Fuzz
