/*
 * Runs a private X server as a child process and points this process at it. Start looks for the
 * program, forks, learns the display number through a pipe, waits for the server's socket and only
 * then sets DISPLAY, so a window opened after a successful Start finds a server that is ready. It
 * returns an empty string on success and a reason otherwise. A positive pid_ marks a child that
 * still has to be stopped and reaped, and Stop resets it to -1 once that is done.
 */
#include "sdl_xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace sdl_test {
namespace {

// Without PATH the two usual system folders are searched. Looking before the fork lets Start name
// the missing package, where a failed exec would only show as a child that exits.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

std::string XvfbServer::Start() {
    if (Running()) return {};
    if (!OnPath("Xvfb"))
        return "Xvfb is not installed (Debian package 'xvfb'); the SDL window tests cannot run without it";
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return "cannot make a pipe for Xvfb";
    const pid_t child = ::fork();
    if (child < 0) return "cannot fork for Xvfb";
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec. The server dies with us.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(pipe[1], 3);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    // Stored before any waiting, so that the failure returns below can end the child through Stop.
    // The parent has just closed its write end; while it held one, the read could not see end of
    // file when the server exits.
    pid_ = child;

    // Xvfb writes the display number it chose once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces, so only the newline marks it as complete.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{pipe[0], POLLIN, 0};
        // The 200 ms limit brings the loop back to its deadline check even when the server stays
        // silent.
        if (::poll(&waiting, 1, 200) <= 0) continue;
        char buffer[16];
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        // Zero bytes mean that the server closed the pipe without a full line, so waiting longer
        // is pointless.
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    if (number.find('\n') == std::string::npos) {
        Stop();
        return "Xvfb did not report a display within 20 seconds";
    }
    // stoi stops at the newline: "99\n" gives 99, the socket path ends in X99 and DISPLAY becomes
    // ":99".
    display_ = std::stoi(number);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display_);
    // The socket wait shares the deadline set above, so it gets only what is left of the 20
    // seconds.
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!std::filesystem::exists(socket)) {
        Stop();
        return "Xvfb's socket " + socket + " did not appear";
    }
    ::setenv("DISPLAY", (":" + std::to_string(display_)).c_str(), 1);
    ::unsetenv("SDL_VIDEODRIVER");
    return {};
}

void XvfbServer::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 500 tries 10 ms apart give the server about five seconds to end by itself before SIGKILL.
    // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it is reaped.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // With pid_ reset, a later Stop, such as the destructor's after an explicit call, returns at
    // once and signals no reused pid.
    pid_ = -1;
}

}  // namespace sdl_test
