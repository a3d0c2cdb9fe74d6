#pragma once
// The environment of a process a test starts: the guard's variables that
// keep its requests on this machine, and for the application itself every
// folder it uses in one home of the test's. Callers add their own variables
// after.

#include <QProcessEnvironment>
#include <QString>
#include <filesystem>

#include "tests/Support/OutsideHostGuard.h"

namespace TestSupport {

// `environment` with whatever it asks of a host beyond this machine going
// to `guard`.
inline QProcessEnvironment guarded(QProcessEnvironment environment, const OutsideHostGuard& guard) {
    for (const auto& [name, value] : guard.environment())
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    return environment;
}

// The environment of an application process whose every folder lies in
// `home`: its settings, data, the family folder it shares with sibling
// applications (else found through the account's home) and its socket.
// Whatever it asks of a host beyond this machine goes to `guard`.
inline QProcessEnvironment applicationEnvironment(const std::filesystem::path& home, const OutsideHostGuard& guard) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) environment.remove(name);
    const QString folder = QString::fromStdString(home.string());
    environment.insert("HOME", folder);
    environment.insert("XDG_DATA_HOME", folder + "/.local/share");
    environment.insert("XDG_RUNTIME_DIR", folder);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return guarded(environment, guard);
}

}  // namespace TestSupport
