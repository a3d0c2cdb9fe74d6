#pragma once
// Runs build/bin/quorlat-probe (or any shell command line) as a child
// process for tests, and reads its output: lines and JSON lines.

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ProbeRunner {

inline std::string probePath() {
    const char* p = std::getenv("QUORLAT_PROBE");
    return p ? p : QUORLAT_BINARY_DIR "/bin/quorlat-probe";
}

struct Result {
    int status = -1;
    std::string out;
};

// Runs a shell command line and captures its standard output.
inline Result run(const std::string& commandLine) {
    Result r;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (!pipe) return r;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs a shell command line and captures its standard output and, apart,
// its standard error (through a file beside `scratch`).
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};
inline Outcome runCapturingErrors(const std::string& commandLine, const std::filesystem::path& scratch);

inline std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

inline Outcome runCapturingErrors(const std::string& commandLine, const std::filesystem::path& scratch) {
    const std::filesystem::path errors = scratch.string() + ".stderr";
    Result r = run("{ " + commandLine + " ; } 2>" + quote(errors.string()));
    Outcome outcome{r.status, std::move(r.out), {}};
    if (FILE* f = std::fopen(errors.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) outcome.err.append(buffer, n);
        std::fclose(f);
    }
    std::error_code ignored;
    std::filesystem::remove(errors, ignored);
    return outcome;
}

// The lines of an output; the last one may lack its newline.
inline std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> all;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        all.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return all;
}

// Every line of a JSON-lines output, parsed.
inline std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> values;
    for (const std::string& line : lines(out)) values.push_back(nlohmann::json::parse(line));
    return values;
}

}  // namespace ProbeRunner
