// A server that misbehaves on purpose: a WebSocket server on 127.0.0.1 (Boost.Beast, on a
// thread of its own) speaking just enough Engine.IO to get a client connected, then doing
// whatever the test's script says: flood it, send what no real server would, stop reading.
// Connections are taken one at a time and each is handed to the script; the server stops
// with its destructor, which also unblocks a script waiting on its client.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::net::testing {

class HostilePeer {
public:
    class Link;
    using Script = std::function<void(Link&)>;

    class Link {
    public:
        // 1 for the first connection, 2 for the client's reconnect, ...
        int Number() const { return number_; }
        // The open packet (these members over a session with a long heartbeat), then the
        // client's namespace connect answered. False when the client went instead.
        bool Accept(const nlohmann::json& open = nlohmann::json::object());
        // One text frame; false once the client has gone.
        bool Send(std::string_view frame);
        // The next text frame, or nothing once the client has gone.
        std::optional<std::string> Read();
        // Frames until one that starts with `prefix`.
        std::optional<std::string> ReadUntil(std::string_view prefix);
        // Reads and drops everything until the client goes.
        void Drain();
        // The peer is being destroyed: end the script.
        bool Stopping() const;

    private:
        friend class HostilePeer;
        struct Stream;
        Link(HostilePeer& peer, Stream& stream, int number) : peer_(peer), stream_(stream), number_(number) {}
        HostilePeer& peer_;
        Stream& stream_;
        int number_;
    };

    // receiveBuffer: the socket's receive buffer in bytes (0: the system's), small so that a
    // script that stops reading makes the client's writes back up soon.
    explicit HostilePeer(Script script, int receiveBuffer = 0);
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    std::string Url() const;
    int Connections() const { return connections_; }
    // Every text frame the scripts read, in order, over all connections.
    std::vector<std::string> Received() const;

private:
    void Serve();

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    int current_ = -1;  // the connection's socket, shut down by the destructor
    std::vector<std::string> received_;
    std::thread thread_;
};

}  // namespace platform::net::testing
