#include "Probe.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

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

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readInput(const std::string* path) {
    if (path) return readFile(*path);
    std::ios::sync_with_stdio(false);
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void printJson(const Support::Json& value) {
    std::string text = Support::dumpJson(value);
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
    } catch (const Support::FailureBase& e) {
        std::cerr << e.caseName() << ": " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
