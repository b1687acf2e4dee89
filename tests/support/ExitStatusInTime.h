#pragma once
// For calls whose fault is to block forever (a FIFO opened for reading waits for a writer):
// the call runs in a forked child, and a child still blocked after `seconds` is killed, so the
// test fails with a message instead of hanging until the suite's timeout. The limit is far
// above what the call needs; it bounds a hang, it does not time the call.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace test_support {

// The exit status `body` returns in a child process, or nothing when the child was still
// blocked after `seconds` (or died otherwise).
inline std::optional<int> ExitStatusInTime(const std::function<int()>& body, unsigned seconds = 60) {
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::alarm(seconds);   // SIGALRM ends a blocked child
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace test_support
