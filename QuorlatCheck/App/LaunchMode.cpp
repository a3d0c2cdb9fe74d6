/*
 * Recognises a test launch by two environment keys or a prefixed argument, and strips the prefixed
 * flags with their values so that only ordinary arguments remain.
 */
#include "QuorlatCheck/App/LaunchMode.h"

#include <cstdlib>

namespace QuorlatCheck {

bool isTestLaunch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
    if (environment.count("XCTestConfigurationFilePath")) return true;
    if (environment.count("XCTestBundlePath")) return true;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.rfind("-QuorlatCheck", 0) == 0 && argument != "-QuorlatCheckAppUpdate") return true;
    }
    return false;
}

bool isRunningTests() { return std::getenv("XCTestConfigurationFilePath") != nullptr; }

std::vector<std::string> withoutLaunchFlags(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // rfind at 0 tests the prefix; unlike isTestLaunch this also checks the program path and
        // drops the update flag, so {app, -QuorlatCheckX, 1, a.tex} keeps {app, a.tex}.
        if (arguments[i].rfind("-QuorlatCheck", 0) == 0) {
            ++i;  // its value
            continue;
        }
        kept.push_back(arguments[i]);
    }
    return kept;
}

}  // namespace QuorlatCheck
