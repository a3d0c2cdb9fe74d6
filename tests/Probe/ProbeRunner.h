#pragma once
// Runs build/bin/quorlat-probe as a child process for tests.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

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

inline std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace ProbeRunner
