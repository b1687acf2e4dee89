// The wire side of the Socket.IO client, free of any I/O so it can be tested and measured alone.
//
//   ParseServerUrl, HandshakeTarget, HostHeader, PercentEncode   the WebSocket handshake request
//   ParseOpenPacket                                              the Engine.IO session parameters
//   DecodeSocketPacket, ParseEvent, EncodeEvent                  Socket.IO packets inside messages
//   ReconnectDelay                                               the randomised exponential backoff
//
// One Engine.IO packet travels in one WebSocket text frame: a type digit, then its data. A Socket.IO
// packet is the data of an Engine.IO "message" (type 4), so an event goes out as 42["name",{...}].
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::net {

// Extra handshake parameters, in the order they go on the wire.
using QueryParameters = std::vector<std::pair<std::string, std::string>>;

struct ServerUrl {
    bool secure = false;
    std::string host;   // without brackets for an IPv6 literal
    std::string port;   // always filled: the URL's, else 80 or 443
    bool defaultPort = true;
    std::string path;   // the handshake path
    std::string query;  // the URL's own query, kept as written (without '?')
};

// Accepts http, https, ws and wss URLs (any case). A URL without a path, or with "/", gets
// defaultPath. Returns nothing and fills error for anything else.
std::optional<ServerUrl> ParseServerUrl(std::string_view url, std::string_view defaultPath,
                                        std::string* error);

// Everything but the unreserved characters of RFC 3986 as %XX, byte by byte (UTF-8 stays UTF-8).
std::string PercentEncode(std::string_view text);

// path?EIO=4&transport=websocket[&the URL's own query]&name=value...
std::string HandshakeTarget(const ServerUrl& url, const QueryParameters& extra);

// The Host header: host, with the port unless it is the scheme's default.
std::string HostHeader(const ServerUrl& url);

enum class EnginePacket : char {
    Open = '0',
    Close = '1',
    Ping = '2',
    Pong = '3',
    Message = '4',
    Upgrade = '5',
    Noop = '6',
};

struct OpenPacket {
    std::string sid;
    std::chrono::milliseconds pingInterval{25000};
    std::chrono::milliseconds pingTimeout{20000};
    std::size_t maxPayload = 1000000;
};

// data is the frame without its leading '0'.
std::optional<OpenPacket> ParseOpenPacket(std::string_view data, std::string* error);

enum class SocketPacketType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

struct SocketPacket {
    SocketPacketType type = SocketPacketType::Connect;
    std::string nsp = "/";
    std::optional<std::uint64_t> ackId;
    nlohmann::json data;  // null when the packet carries none
};

// text is the Engine.IO message data (the frame without its leading '4'). Checks the payload's
// shape for its type; binary packets are refused because this client speaks text only.
std::optional<SocketPacket> DecodeSocketPacket(std::string_view text, std::string* error);

struct EventMessage {
    std::string name;
    nlohmann::json args;  // always an array, the arguments after the name
};

std::optional<EventMessage> ParseEvent(const SocketPacket& packet, std::string* error);

// The names a peer may not use for its own events.
bool IsReservedEventName(std::string_view name);

// The whole frame, 42["name",arg...]; arguments must be a JSON array. Throws nlohmann::json's
// type_error for text that is not valid UTF-8. With ordered_json, object members go out in the
// order they were inserted rather than sorted by name.
std::string EncodeEvent(std::string_view name, const nlohmann::json& arguments);
std::string EncodeEvent(std::string_view name, const nlohmann::ordered_json& arguments);

struct BackoffSettings {
    std::chrono::milliseconds delay{1000};
    std::chrono::milliseconds delayMax{5000};
    double factor = 2.0;
    double randomizationFactor = 0.5;
};

// The wait before reconnection attempt `attempt` + 1 (attempt counts from 0), for a random draw
// in [0, 1): delay * factor^attempt, moved down or up by floor(random * randomization * that),
// down when floor(random * 10) is even, capped at delayMax. Any attempt number is safe: the
// power never overflows into infinity or NaN, so a long outage cannot turn into a reconnect storm.
std::chrono::milliseconds ReconnectDelay(const BackoffSettings& settings, std::uint64_t attempt,
                                         double random);

}  // namespace platform::net
