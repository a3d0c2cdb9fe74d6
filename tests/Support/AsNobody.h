#pragma once
// Runs a test body in a child process that dropped to the unprivileged
// user "nobody" (CI runs the tests as root, who may write anywhere).

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace TestSupport {

// The body's result, or nothing when the child could not drop or ended
// otherwise. The child ends after a minute if it is stuck on a lock another
// thread held at the fork.
inline std::optional<bool> asNobody(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ::_exit(body() ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
    if (WEXITSTATUS(status) > 1) return std::nullopt;
    return WEXITSTATUS(status) == 1;
}

}  // namespace TestSupport
