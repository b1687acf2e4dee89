// What the net tests share: the scriptable Socket.IO peer (tests/peers/server.js) run as a child
// process, a main-thread queue standing in for the game's, and a recorder of client events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/net/SocketIoClient.h"

namespace platform::net::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct PeerSettings {
    int port = 0;  // 0: the peer picks a free one
    int pingInterval = 25000;
    int pingTimeout = 20000;
    std::optional<int> maxPayload;
    std::optional<std::string> reject;  // refuse every namespace connect with this message
    bool quiet = false;                 // report only "bench_flush" events, with a running count
    std::string tlsCert, tlsKey;
};

// node tests/peers/server.js on 127.0.0.1. Throws, with what to do about it, when node or the
// peer's npm packages are missing.
class PeerServer {
public:
    explicit PeerServer(PeerSettings settings = {});
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& scheme = "http") const;

    void Command(const nlohmann::json& command);
    // The first line the peer printed that satisfies match, waiting up to timeout.
    std::optional<nlohmann::json> WaitFor(const std::function<bool(const nlohmann::json&)>& match,
                                          std::chrono::milliseconds timeout = 10s);
    std::optional<nlohmann::json> WaitForType(const std::string& type, std::size_t nth = 0,
                                              std::chrono::milliseconds timeout = 10s);
    std::vector<nlohmann::json> Lines(const std::string& type);
    // Ends the process at once, as a crash would.
    void Kill();

private:
    void ReadLoop(int fd);

    int pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<nlohmann::json> lines_;
    bool ended_ = false;
};

// A queue drained by the test's own thread, like the game's main-thread queue.
class MainQueue {
public:
    PostFunction Poster();
    // Runs queued work on this thread until done() holds or timeout passes; returns done().
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);
    void RunFor(std::chrono::milliseconds duration);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
};

struct Recorded {
    std::string name;
    nlohmann::json args;
    std::string raw;
    std::thread::id thread;
    Clock::time_point at;
};

// Records every client event and the named server events, in arrival order.
class Recorder {
public:
    void Attach(SocketIoClient& client, const std::vector<std::string>& serverEvents = {});
    std::vector<Recorded> Named(const std::string& name) const;
    std::size_t Count(const std::string& name) const { return Named(name).size(); }
    const std::vector<Recorded>& All() const { return all_; }

private:
    std::vector<Recorded> all_;  // touched only by the thread that runs the handlers
};

}  // namespace platform::net::testing
