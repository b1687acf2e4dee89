#pragma once
// A private sound server for tests and benchmarks whose timing must be a real sound server's:
// PulseAudio with one null sink, which takes samples at the rate of the system clock as a
// player's speakers do, in a folder of its own so that tests running at once never meet.
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace sdl_test {

class PulseServer {
public:
    PulseServer() = default;
    ~PulseServer() { Stop(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server in a new private folder, waits until it answers, and points this
    // process's sound clients at it (PULSE_SERVER, and SDL_AUDIODRIVER=pulseaudio). Empty on
    // success, else what went wrong.
    // With `log`, the server logs everything it does to log.txt in its folder (for counting
    // what it says, such as underruns).
    std::string Start(bool log = false);
    // Lines of the log that contain `text`.
    int CountInLog(const std::string& text) const;
    void Stop();
    bool Running() const { return pid_ > 0; }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    pid_t pid_ = -1;
    std::filesystem::path folder_;
};

// The test process's one sound server, started on first use and stopped when the tests end.
// Empty on success, else the reason there is none.
std::string EnsureSoundServer();

}  // namespace sdl_test
