/*
 * Runs a Node.js peer as a child process and exchanges lines of JSON with it, commands through its
 * stdin and reports through its stdout. A reader thread parses the reports into a shared list, and
 * the waiting calls scan that list under a mutex until a line matches, the output ends or time
 * runs out. The queue moves client callbacks onto the thread that pumps it, which lets the
 * recorder append without a lock.
 */
#include "tests/net/NetTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <spdlog/spdlog.h>

extern char** environ;

namespace platform::net::testing {

namespace {

const std::filesystem::path kPeers = std::filesystem::path(ARROWFALL_SOURCE_DIR) / "tests" / "peers";

// spdlog builds its registry, default logger and all, on first use. Where that first use is a
// log line on the main thread while the client's network thread runs, the network thread's later
// use is ordered after it only by the guard of a function-local static inside libspdlog, which
// ThreadSanitizer cannot see (the library is not instrumented), so it reports the logger's level
// as raced. Built here, before main and every thread, it is ordered by the threads' creation.
[[maybe_unused]] const bool kLoggerBuiltFirst = (spdlog::default_logger_raw(), true);

void CheckPeerInstalled() {
    if (!std::filesystem::exists(kPeers / "node_modules" / "socket.io" / "package.json")) {
        throw std::runtime_error("the Socket.IO test peer is not installed: run `npm ci` in " + kPeers.string() +
                                 " (scripts/test does this)");
    }
}

}  // namespace

PeerServer::PeerServer(PeerSettings settings) {
    CheckPeerInstalled();
    std::vector<std::string> args = {"node",
                                     (kPeers / "server.js").string(),
                                     "--port",
                                     std::to_string(settings.port),
                                     "--ping-interval",
                                     std::to_string(settings.pingInterval),
                                     "--ping-timeout",
                                     std::to_string(settings.pingTimeout)};
    // Left off when unset, so the peer chooses its own limit.
    if (settings.maxPayload) args.insert(args.end(), {"--max-payload", std::to_string(*settings.maxPayload)});
    if (settings.reject) args.insert(args.end(), {"--reject", *settings.reject});
    if (settings.quiet) args.push_back("--quiet");
    if (!settings.tlsCert.empty()) args.insert(args.end(), {"--tls-cert", settings.tlsCert, "--tls-key", settings.tlsKey});

    int in[2], out[2];
    // Close-on-exec keeps the original descriptors out of the child; the copies dup2 makes as its
    // stdin and stdout do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // These pointers refer into args, which must stay unchanged until the spawn returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The error number is the return value, not errno, hence strerror(rc) below.
    const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the parent kept out[1] open, ReadLoop would see no end of file after the child's death
    // and Kill would hang in its join.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        throw std::runtime_error(std::string("cannot start node (is Node.js installed and on PATH?): ") +
                                 std::strerror(rc));
    }
    stdin_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { ReadLoop(fd); });
    const auto listening = WaitForType("listening", 0, 15s);
    if (!listening) {
        // A throwing constructor runs no destructor, and destroying a joinable thread terminates
        // the program, so the child and reader are ended here.
        Kill();
        throw std::runtime_error("the Socket.IO test peer did not start (see its stderr above)");
    }
    port_ = (*listening)["port"].get<int>();
}

PeerServer::~PeerServer() { Kill(); }

std::string PeerServer::Url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/publish/";
}

void PeerServer::Command(const nlohmann::json& command) {
    const std::string line = command.dump() + "\n";
    // A short write is a failure too, since the peer would hold only part of a line.
    if (stdin_ < 0 || write(stdin_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("cannot send a command to the test peer");
    }
}

// match runs with the mutex held, so it must not call back into this PeerServer. Lines already
// received are searched first, even after the process has ended.
std::optional<nlohmann::json> PeerServer::WaitFor(const std::function<bool(const nlohmann::json&)>& match,
                                                  std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Counts the lines already tested, so each is passed to match at most once across wake-ups;
    // WaitForType's counter relies on this.
    std::size_t seen = 0;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        for (; seen < lines_.size(); ++seen) {
            if (match(lines_[seen])) return lines_[seen];
        }
        if (ended_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // Lines can arrive just as the wait times out, so the untested ones get a last look.
            for (; seen < lines_.size(); ++seen) {
                if (match(lines_[seen])) return lines_[seen];
            }
            return std::nullopt;
        }
    }
}

std::optional<nlohmann::json> PeerServer::WaitForType(const std::string& type, std::size_t nth,
                                                      std::chrono::milliseconds timeout) {
    std::size_t count = 0;
    // The counter moves only on lines of the right type. With nth = 1 the first gives 0 == 1 and
    // fails, the second 1 == 1 and matches.
    return WaitFor([&](const nlohmann::json& line) { return line.value("type", "") == type && count++ == nth; },
                   timeout);
}

std::vector<nlohmann::json> PeerServer::Lines(const std::string& type) {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& line : lines_) {
        if (line.value("type", "") == type) out.push_back(line);
    }
    return out;
}

// The kill comes before the join because the child's death is what ends ReadLoop's blocking read.
// Handles are reset as they are released, so the destructor can call this again after a test has.
void PeerServer::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (stdin_ >= 0) {
        close(stdin_);
        stdin_ = -1;
    }
    if (reader_.joinable()) reader_.join();
}

void PeerServer::ReadLoop(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may bring several lines or part of one; an unfinished tail stays in pending for
        // the next read.
        for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
            // With exceptions turned off, text that is not JSON gives a discarded value and is
            // skipped.
            auto line = nlohmann::json::parse(pending.substr(0, newline), nullptr, false);
            pending.erase(0, newline + 1);
            if (line.is_discarded()) continue;
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
            changed_.notify_all();
        }
    }
    close(fd);
    std::lock_guard lock(mutex_);
    // Set after the last line is stored, so a waiter that sees it knows the list is complete.
    ended_ = true;
    changed_.notify_all();
}

PostFunction MainQueue::Poster() {
    // Holds a plain pointer to this queue, which must outlive whatever keeps the function.
    return [this](std::function<void()> job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    };
}

bool MainQueue::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            // The deadline matters only while the queue is empty; jobs already waiting are still
            // run after it.
            if (!changed_.wait_until(lock, deadline, [this] { return !jobs_.empty(); })) return done();
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run without the lock, so a job may post another one.
        job();
    }
}

void MainQueue::RunFor(std::chrono::milliseconds duration) {
    RunUntil([] { return false; }, duration);
}

void Recorder::Attach(SocketIoClient& client, const std::vector<std::string>& serverEvents) {
    // The handler points at this recorder, which must stay in place while the client can still
    // call it.
    auto record = [this](const SocketIoEvent& event) {
        all_.push_back({event.name, event.args, event.raw, std::this_thread::get_id(), Clock::now()});
    };
    for (auto event : {ClientEvent::Connect, ClientEvent::Disconnect, ClientEvent::Error, ClientEvent::Reconnect,
                       ClientEvent::Reconnecting, ClientEvent::ReconnectAttempt, ClientEvent::ReconnectFailed}) {
        client.On(event, record);
    }
    for (const auto& name : serverEvents) client.On(name, record);
}

std::vector<Recorded> Recorder::Named(const std::string& name) const {
    std::vector<Recorded> out;
    for (const auto& r : all_) {
        if (r.name == name) out.push_back(r);
    }
    return out;
}

}  // namespace platform::net::testing
