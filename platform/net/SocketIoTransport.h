#pragma once
// The client's seam to the network, below the protocol (internal to platform/net):
//
//   Transport          one WebSocket connection, one per connection attempt
//   TransportFactory   makes the transports of one client for its server URL
//   NetworkLoop        where the client's io_context runs
//
// The protocol, the state machine and the timers (SocketIoClient.cpp) are the same in every
// build; what is below them is the build's own. The desktop connects with Boost.Beast over TCP
// (and TLS through OpenSSL) and runs the io_context on a network thread; the browser page
// connects with the browser's WebSocket and, having one thread, polls the io_context from a
// timer of the page. Every completion runs on the io_context, like any other Asio handler.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include "platform/net/SocketIoClient.h"
#include "platform/net/SocketIoProtocol.h"

namespace platform::net::detail {

using error_code = boost::system::error_code;

class Transport : public std::enable_shared_from_this<Transport> {
public:
    // Empty on success, else why the attempt failed ("cannot connect: ...").
    using Connected = std::function<void(const std::string& failure)>;
    using Transferred = std::function<void(error_code, std::size_t)>;

    virtual ~Transport() = default;
    // Finds the server, connects and upgrades to a WebSocket on `target`.
    virtual void Connect(const ServerUrl& url, const std::string& target, Connected done) = 0;
    // Reads the next piece of a message into Chunk().
    virtual void ReadSome(Transferred done) = 0;
    virtual bool MessageDone() const = 0;
    virtual bool GotText() const = 0;
    // A read that ended because the peer closed the WebSocket properly (nothing worth a log line).
    virtual bool ClosedCleanly(error_code ec) const = 0;
    virtual void Write(boost::asio::const_buffer data, Transferred done) = 0;
    // The WebSocket closing handshake; done runs however it ends.
    virtual void Close(std::function<void()> done) = 0;
    // Drops the connection at once; pending operations complete with an error.
    virtual void Abort() = 0;

    const char* Chunk() const { return chunk_.data(); }

protected:
    std::array<char, 16 * 1024> chunk_{};
};

class TransportFactory {
public:
    virtual ~TransportFactory() = default;
    virtual std::shared_ptr<Transport> Make() = 0;
};

// The build's transports for a parsed server URL.
std::unique_ptr<TransportFactory> MakeTransportFactory(boost::asio::io_context& io, const ServerUrl& url,
                                                       const SocketIoOptions& options);

// Runs `io` until it runs out of work; `run` is the client's loop body (it catches what a
// handler throws). `keepAlive` is held for as long as the loop runs.
class NetworkLoop {
public:
    NetworkLoop(boost::asio::io_context& io, std::shared_ptr<void> keepAlive, std::function<void()> run);
    // After the client has posted its shutdown: waits for the loop to end (from a handler on
    // the loop itself, lets it end on its own).
    ~NetworkLoop();
    NetworkLoop(const NetworkLoop&) = delete;
    NetworkLoop& operator=(const NetworkLoop&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform::net::detail
