#pragma once
// A private X server for tests and benchmarks that open SDL windows, so they need no display.
#include <string>

#include <sys/types.h>

namespace sdl_test {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb on a display number it picks itself (free, even with other test processes
    // starting servers at the same moment), waits for its socket and points DISPLAY at it.
    // Empty on success, else what went wrong.
    std::string Start();
    void Stop();
    bool Running() const { return pid_ > 0; }
    int Display() const { return display_; }

private:
    pid_t pid_ = -1;
    int display_ = -1;
};

// The test process's one server, started on first use and stopped when the tests end.
// Empty on success, else the reason there is no display.
std::string EnsureDisplay();

}  // namespace sdl_test
