#pragma once
// How the process was started: by a test runner, or in the launch mode that
// user-interface tests use. Start-up code skips work with outside effects
// in these modes (the storefront lookup, the update checker, the presence
// file in the shared family folder).

#include <map>
#include <string>
#include <vector>

namespace QuorlatCheck {

// True when the environment has "XCTestConfigurationFilePath" or
// "XCTestBundlePath" (any value), or when an argument after the first (the
// program path) begins with "-QuorlatCheck" and is not exactly
// "-QuorlatCheckAppUpdate".
bool isTestLaunch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);

// The arguments less the launch flags: every argument that begins with
// "-QuorlatCheck" and the value after it. What remains may name manuscripts.
std::vector<std::string> withoutLaunchFlags(const std::vector<std::string>& arguments);

// True when this process's environment has "XCTestConfigurationFilePath".
bool isRunningTests();

}  // namespace QuorlatCheck
