// A Socket.IO client (protocol 5, over Engine.IO 4), WebSocket transport only.
//
//   SocketIoOptions    reconnection, timeouts, handshake query, TLS verification
//   SocketIoClient     Open / Close, Emit, On (server events) and On (ClientEvent), IsConnected, Id,
//                      PendingEmits
//   ClientEvent        connect, disconnect, error, "reconnect", "reconnecting",
//                      "reconnect_attempt", "reconnect_failed"
//
// The client owns a network thread (in the browser page, a timer of the page). Every handler runs through the post function given to the
// constructor (the game passes its main-thread queue), never on the network thread unless the
// post function itself calls straight through. No handler runs once the client is destroyed.
//
// Connection life: Open starts an attempt; the server's Engine.IO open packet makes the link
// "open", the namespace answer 40{"sid"} makes it "connected" (connect). A lost link (transport
// error or close, no server ping within pingInterval + pingTimeout, a broken handshake answer)
// fires disconnect and reconnects with randomised exponential backoff; the server's own
// disconnect (41) or connect error (44) ends the session with no reconnection, as does Close.
// Emits while not connected are refused (false), never buffered.
//
// Memory is bounded whatever the server does: a frame past maxPayload (ours, or the server's if
// smaller) is never held, emits are refused past maxPendingBytes, and when the client's own
// frames (pongs) or the events waiting for the post function outgrow their bound, the link is
// dropped ("transport error") and reconnected with the backoff.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/net/SocketIoProtocol.h"

namespace platform::net {

namespace detail {
class Core;
class Dispatcher;
class NetworkLoop;
}  // namespace detail

enum class ClientEvent {
    Connect,           // args: []
    Disconnect,        // args: [reason], e.g. "transport close", "ping timeout", "io server disconnect"
    Error,             // args: [message]: a failed attempt, a connect error from the server
    Reconnect,         // args: [attempt], the attempt that succeeded (from 1)
    Reconnecting,      // args: [attempt], with every attempt, just after "reconnect_attempt"
    ReconnectAttempt,  // args: [attempt], from 1
    ReconnectFailed,   // args: [], when the attempts run out
};

// "connect", "disconnect", "error", "reconnect", "reconnecting", "reconnect_attempt", "reconnect_failed".
std::string_view ClientEventName(ClientEvent event);

struct SocketIoEvent {
    std::string name;     // the server's event name, or ClientEventName
    nlohmann::json args;  // always an array
    std::string raw;      // a server event's packet text, 2["name",...]; empty for client events
};

using SocketIoHandler = std::function<void(const SocketIoEvent&)>;
// The end of one accepted emit: written to the socket (true) or lost with the link (false). Runs
// through the post function like the handlers, never after the client is destroyed.
using EmitDone = std::function<void(bool written)>;
using PostFunction = std::function<void(std::function<void()>)>;

struct SocketIoOptions {
    static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

    bool reconnection = true;
    std::uint64_t reconnectionAttempts = kUnlimited;
    std::chrono::milliseconds reconnectionDelay{1000};
    std::chrono::milliseconds reconnectionDelayMax{5000};
    double randomizationFactor = 0.5;
    double factor = 2.0;
    // From the start of an attempt to the server's open packet.
    std::chrono::milliseconds timeout{20000};

    // The handshake path when the URL has none.
    std::string path = "/publish/";
    // Extra handshake parameters, after EIO and transport. Replaced by SetQuery at any time.
    QueryParameters query;
    // If set, called on the network thread before every attempt; its answer replaces the query.
    // It must be safe to call from that thread.
    std::function<QueryParameters()> queryProvider;

    // Certificate and host name checks for wss. Off only for tests against a self-signed peer.
    bool verifyCertificates = true;
    // Seeds the backoff's random draws (tests); otherwise seeded from the system.
    std::optional<std::uint64_t> randomSeed;
    // Emits refused while this many bytes wait to be written. Our own frames may add one frame
    // of maxPayload on top; past that, and past this many bytes of server events waiting for
    // the post function, the link is dropped.
    std::size_t maxPendingBytes = 8u << 20;
    // The largest frame read or written, whatever larger size the server's open packet allows.
    std::size_t maxPayload = 1000000;
};

class SocketIoClient {
public:
    // post may be empty: handlers then run on the network thread.
    SocketIoClient(std::string url, SocketIoOptions options, PostFunction post);
    ~SocketIoClient();
    SocketIoClient(const SocketIoClient&) = delete;
    SocketIoClient& operator=(const SocketIoClient&) = delete;

    // Handlers may be added from any thread, before or after Open; several per name run in order.
    void On(std::string event, SocketIoHandler handler);
    void On(ClientEvent event, SocketIoHandler handler);

    // Starts connecting (and reconnecting) if not already doing so.
    void Open();
    // Says goodbye to the server if connected, stops reconnecting. Open may follow.
    void Close();

    // Emits one event with one argument / with a JSON array of arguments. False, with a log line,
    // when not connected, for a reserved name, for text that is not UTF-8, for a packet over the
    // server's maxPayload (or ours) or when too much is already waiting. True means handed to the
    // network thread: a link lost before the write still loses it, and `done` (if given) says
    // which of the two it was.
    bool Emit(std::string_view event, const nlohmann::json& argument, EmitDone done = {});
    bool EmitArgs(std::string_view event, const nlohmann::json& arguments, EmitDone done = {});
    // The same for ordered_json, whose object members go out in the order they were inserted
    // (nlohmann::json sorts them by name). Templates only so that plain values and braced lists
    // keep choosing the overloads above instead of being ambiguous between the two.
    template <std::same_as<nlohmann::ordered_json> Json>
    bool Emit(std::string_view event, const Json& argument, EmitDone done = {}) {
        return EmitOrdered(event, Json::array({argument}), std::move(done));
    }
    template <std::same_as<nlohmann::ordered_json> Json>
    bool EmitArgs(std::string_view event, const Json& arguments, EmitDone done = {}) {
        return EmitOrdered(event, arguments.is_array() ? arguments : Json::array({arguments}), std::move(done));
    }

    // Emits accepted (Emit returned true) whose write to the socket has not finished yet; safe
    // from any thread. An emit stops counting once written, or once lost with the link, and
    // only after its `done` has been handed to the post function.
    std::size_t PendingEmits() const;

    // The namespace is connected (between connect and disconnect).
    bool IsConnected() const;
    // The server's id for this connection (the namespace sid), empty before the first connect.
    std::string Id() const;

    void SetQuery(QueryParameters query);
    QueryParameters Query() const;

private:
    bool EmitOrdered(std::string_view event, const nlohmann::ordered_json& arguments, EmitDone done);

    std::shared_ptr<detail::Dispatcher> dispatcher_;
    std::shared_ptr<detail::Core> core_;
    std::unique_ptr<detail::NetworkLoop> loop_;
};

}  // namespace platform::net
