#pragma once
// Child processes of the Qt tests start with a plain fork: a child-process
// modifier asks Qt for one. Qt's default start shares the address space with
// the child until the child runs the program, which ThreadSanitizer's hook on
// clone takes for a fork of this very process (it then refuses every new
// thread of the test).

#include <QProcess>

namespace TestSupport {

inline void startWithPlainFork(QProcess& process) {
    process.setChildProcessModifier([] {});
}

}  // namespace TestSupport
