#pragma once
// The application's version as the build names it (the project's version,
// "0.1.0"), the one place it is read from: what the audit trail records as
// the tool's version, what the online requests of a check name in their
// User-Agent, what the update check and the update plug-in compare, what
// the about page and crash reports name.

#include <string>

namespace QuorlatCheck {

std::string appVersion();

}  // namespace QuorlatCheck
