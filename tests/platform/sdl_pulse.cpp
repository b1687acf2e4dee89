/*
 * Runs a PulseAudio daemon as a child process and steers this process's SDL audio to it through
 * environment variables. Start makes a temporary folder, forks and execs the daemon, then polls
 * for its socket; Stop ends the child, takes the variables back and deletes the folder. pid_ says
 * whether there is a child to end, and folder_ stays set until Stop, so the log has to be read
 * before then. EnsureSoundServer shares one static instance across the test process.
 */
#include "sdl_pulse.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace sdl_test {
namespace {

// Asked before the fork, since a failed exec would show only as a child that exited. Empty PATH
// entries are skipped, so the current folder is not searched through them.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

std::string PulseServer::Start(bool log) {
    if (Running()) return {};
    if (!OnPath("pulseaudio"))
        return "PulseAudio is not installed (Debian package 'pulseaudio'); the window timing tests need a sound server";
    char pattern[] = "/tmp/arrowfall-pulse-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
    // afterwards.
    if (!::mkdtemp(pattern)) return "cannot make a folder for PulseAudio";
    folder_ = pattern;
    const std::string socket = (folder_ / "native").string();
    const std::string protocol = "module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
    const std::string logTarget = "--log-target=file:" + (folder_ / "log.txt").string();
    const char* verbosity = log ? "--log-level=debug" : "--log-level=error";
    const pid_t child = ::fork();
    if (child < 0) return "cannot fork for PulseAudio";
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec. The server dies with us.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("PULSE_RUNTIME_PATH", folder_.c_str(), 1);
        ::setenv("PULSE_STATE_PATH", folder_.c_str(), 1);
        ::setenv("HOME", folder_.c_str(), 1);
        // -n: none of the system's configuration, only the two modules named here.
        ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                 "--use-pid-file=no", logTarget.c_str(), verbosity, "-L", protocol.c_str(), "-L",
                 "module-null-sink sink_name=test", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = child;
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    // The server answers once its socket is there; a client started before that finds none.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline) {
        // Reaps a child that has already ended, for example with 127 when exec failed. pid_ is
        // cleared because a reaped number may be given to another process, which Stop would then
        // signal.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return "PulseAudio exited as it started";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(socket)) {
        Stop();
        return "PulseAudio's socket did not appear within 20 seconds";
    }
    return {};
}

int PulseServer::CountInLog(const std::string& text) const {
    std::ifstream log(folder_ / "log.txt");
    int count = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one.
    for (std::string line; std::getline(log, line);) count += line.find(text) != std::string::npos;
    return count;
}

void PulseServer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        bool gone = false;
        // 500 tries 10 ms apart give the server about 5 seconds to end before SIGKILL.
        for (int i = 0; i < 500 && !gone; ++i) {
            gone = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!gone) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        ::unsetenv("PULSE_SERVER");
        ::unsetenv("SDL_AUDIODRIVER");
    }
    // Outside the check on pid_, because a failed Start can leave a folder with no child.
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

}  // namespace sdl_test

namespace sdl_test {

std::string EnsureSoundServer() {
    static PulseServer server;   // stopped as the test process exits (and dies with it anyway)
    static std::string failure;
    // A failure is remembered, so later calls return the same reason at once instead of trying
    // again.
    if (server.Running() || !failure.empty()) return failure;
    failure = server.Start();
    return failure;
}

}  // namespace sdl_test
