#include "Probe.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Probe {

namespace {

struct Entry {
    std::string usage;
    Handler handler;
};

std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

void printUsage(std::ostream& out) {
    out << "usage: quorlat-probe <subcommand> [arguments]\n\nsubcommands:\n";
    for (const auto& [name, entry] : registry()) out << "  " << entry.usage << "\n";
}

}  // namespace

Command::Command(std::string name, std::string usage, Handler handler) {
    registry()[std::move(name)] = Entry{std::move(usage), std::move(handler)};
}

namespace {

std::string readStream(std::FILE* f) {
    std::string out;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    return out;
}

}  // namespace

std::string readFile(const std::string& path) {
    // Opened without blocking, so that a FIFO without a writer is refused
    // rather than waited for; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw UsageError("cannot read " + path);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw QuorlatSupport::Error<CheckCore::TextFile::Failure>(CheckCore::TextFile::Failure::notRegularFile,
                                                                  path + ": not a regular file");
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        throw UsageError("cannot read " + path);
    }
    std::string out;
    // Read in one piece at the measured size; anything it grew by follows.
    out.resize(static_cast<std::size_t>(info.st_size));
    out.resize(std::fread(out.data(), 1, out.size(), f));
    out += readStream(f);
    std::fclose(f);
    return out;
}

std::string readInput(const std::string* path) {
    if (path) return readFile(*path);
    return readStream(stdin);
}

void printJson(const QuorlatSupport::Json& value) {
    std::string text = QuorlatSupport::dumpJson(value);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace Probe

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        Probe::printUsage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 2 : 0;
    }
    std::string name = argv[1];
    auto it = Probe::registry().find(name);
    if (it == Probe::registry().end()) {
        std::cerr << "quorlat-probe: unknown subcommand " << name << "\n";
        Probe::printUsage(std::cerr);
        return 2;
    }
    Probe::Args args(argv + 2, argv + argc);
    try {
        int status = it->second.handler(args);
        std::fflush(stdout);
        return status;
    } catch (const Probe::UsageError& e) {
        std::cerr << "quorlat-probe " << name << ": " << e.what() << "\nusage: " << it->second.usage << "\n";
        return 2;
    } catch (const Probe::InputError& e) {
        std::cerr << "quorlat-probe " << name << ": " << e.what() << "\n";
        return 1;
    } catch (const QuorlatSupport::FailureBase& e) {
        std::cerr << e.caseName() << ": " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
