#include "platform/net/SocketIoProtocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform::net {

namespace {

// Accepts a null error, so callers may ignore the reason. The text is written only on failure:
// after a success the string still holds whatever it held before.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// nlohmann parses without recursion, but writing a value back out recurses, and a handler that
// logs what it got would overflow the stack on a hostile [[[[... . Real payloads are shallow.
constexpr int kMaxNesting = 128;

// Counts open brackets in one pass without recursion, ignoring those inside strings. It doesn't
// validate: stray closers can take depth below zero, and the parser rejects such text afterwards.
bool NestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 128 open levels pass, the 129th is refused.
            if (++depth > kMaxNesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error) {
    if (NestsTooDeep(text)) {
        Fail(error, "JSON nested too deeply");
        return std::nullopt;
    }
    // With exceptions off, bad input comes back as a discarded value, which must be tested before
    // use.
    auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        Fail(error, "bad JSON");
        return std::nullopt;
    }
    return value;
}

// Empty for a missing key, a non-integer such as 25000.0, a negative value or more than 24 hours
// (86400000). Zero is accepted.
std::optional<std::chrono::milliseconds> Milliseconds(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0 ||
        it->get<std::int64_t>() > 24LL * 3600 * 1000) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(it->get<std::int64_t>());
}

}  // namespace

std::optional<ServerUrl> ParseServerUrl(std::string_view url, std::string_view defaultPath,
                                        std::string* error) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        Fail(error, "no scheme in URL");
        return std::nullopt;
    }
    ServerUrl out;
    const std::string scheme = Lower(url.substr(0, schemeEnd));
    if (scheme == "http" || scheme == "ws") {
        out.secure = false;
    } else if (scheme == "https" || scheme == "wss") {
        out.secure = true;
    } else {
        Fail(error, "unsupported scheme \"" + scheme + "\"");
        return std::nullopt;
    }

    std::string_view rest = url.substr(schemeEnd + 3);
    const auto fragment = rest.find('#');
    if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
    const auto authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);

    // Only the authority is searched; an '@' in the path or query is allowed.
    if (authority.find('@') != std::string_view::npos) {
        Fail(error, "credentials in the URL are not supported");
        return std::nullopt;
    }
    std::string_view portText;
    // The brackets separate the address's own colons from the port's: "[::1]:8080" gives host ::1
    // and port 8080.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            Fail(error, "unterminated IPv6 address");
            return std::nullopt;
        }
        out.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                Fail(error, "junk after IPv6 address");
                return std::nullopt;
            }
            portText = after.substr(1);
        }
    } else {
        const auto colon = authority.rfind(':');
        out.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    if (out.host.empty()) {
        Fail(error, "no host in URL");
        return std::nullopt;
    }
    if (!portText.empty()) {
        unsigned port = 0;
        const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The end check refuses trailing junk such as "80x", which from_chars alone would read as
        // 80.
        if (ec != std::errc{} || end != portText.data() + portText.size() || port == 0 || port > 65535) {
            Fail(error, "bad port \"" + std::string(portText) + "\"");
            return std::nullopt;
        }
        // Written back from the number, so "0443" becomes "443". Whether it is the default depends
        // on the scheme: 443 is for wss but not for ws.
        out.port = std::to_string(port);
        out.defaultPort = port == (out.secure ? 443u : 80u);
    } else {
        out.port = out.secure ? "443" : "80";
    }

    const auto queryStart = rest.find('?');
    std::string_view path = rest.substr(0, queryStart);
    if (queryStart != std::string_view::npos) out.query = std::string(rest.substr(queryStart + 1));
    out.path = (path.empty() || path == "/") ? std::string(defaultPath) : std::string(path);
    return out;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Char may be signed; without the cast a byte from 0x80 up could index kHex with a
        // negative number. The byte 0xC3 becomes %C3.
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// The URL's own query is inserted unencoded, while extra names and values are encoded, so an '&'
// in a value becomes %26 and can't start another parameter. Repeated names are all sent.
std::string HandshakeTarget(const ServerUrl& url, const QueryParameters& extra) {
    std::string target = url.path + "?EIO=4&transport=websocket";
    if (!url.query.empty()) target += "&" + url.query;
    for (const auto& [name, value] : extra) {
        target += '&';
        target += PercentEncode(name);
        target += '=';
        target += PercentEncode(value);
    }
    return target;
}

std::string HostHeader(const ServerUrl& url) {
    // The host is stored without brackets, so a colon in it marks an IPv6 literal: ::1 with port
    // 8080 gives "[::1]:8080".
    const bool ipv6 = url.host.find(':') != std::string::npos;
    std::string host = ipv6 ? "[" + url.host + "]" : url.host;
    if (!url.defaultPort) host += ":" + url.port;
    return host;
}

// The sid and both ping times are required, since a link can't be watched without them. Unknown
// members are ignored.
std::optional<OpenPacket> ParseOpenPacket(std::string_view data, std::string* error) {
    auto json = ParseJson(data, error);
    if (!json) return std::nullopt;
    if (!json->is_object()) {
        Fail(error, "open packet is not an object");
        return std::nullopt;
    }
    OpenPacket open;
    const auto sid = json->find("sid");
    if (sid == json->end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) {
        Fail(error, "open packet without sid");
        return std::nullopt;
    }
    open.sid = sid->get<std::string>();
    const auto interval = Milliseconds(*json, "pingInterval");
    const auto timeout = Milliseconds(*json, "pingTimeout");
    if (!interval || !timeout) {
        Fail(error, "open packet without valid pingInterval and pingTimeout");
        return std::nullopt;
    }
    open.pingInterval = *interval;
    open.pingTimeout = *timeout;
    // Optional: when absent the struct's default stays. A present value must be a positive
    // integer, otherwise the whole packet is refused.
    if (const auto max = json->find("maxPayload"); max != json->end()) {
        if (!max->is_number_integer() || max->get<std::int64_t>() <= 0) {
            Fail(error, "open packet with invalid maxPayload");
            return std::nullopt;
        }
        open.maxPayload = max->get<std::size_t>();
    }
    return open;
}

// Reads type digit, optional namespace up to a comma, optional ack id, then JSON.
// 2/chat,12["msg",1] gives an Event in /chat with ack id 12 and data ["msg",1].
std::optional<SocketPacket> DecodeSocketPacket(std::string_view text, std::string* error) {
    if (text.empty()) {
        Fail(error, "empty Socket.IO packet");
        return std::nullopt;
    }
    if (text[0] < '0' || text[0] > '6') {
        Fail(error, std::string("unknown Socket.IO packet type '") + text[0] + "'");
        return std::nullopt;
    }
    SocketPacket packet;
    packet.type = static_cast<SocketPacketType>(text[0] - '0');
    if (packet.type == SocketPacketType::BinaryEvent || packet.type == SocketPacketType::BinaryAck) {
        Fail(error, "binary Socket.IO packets are not supported");
        return std::nullopt;
    }
    std::size_t pos = 1;
    if (pos < text.size() && text[pos] == '/') {
        const auto comma = text.find(',', pos);
        // Without a comma the namespace runs to the end of the text, as in 1/chat, and no payload
        // follows.
        packet.nsp = std::string(text.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
        pos = comma == std::string_view::npos ? text.size() : comma + 1;
    }
    // Digits here are taken as the ack id, which is unambiguous because no accepted payload starts
    // with a digit.
    const std::size_t digits = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (pos > digits) {
        std::uint64_t id = 0;
        const auto [end, ec] = std::from_chars(text.data() + digits, text.data() + pos, id);
        // Catches an id that doesn't fit in 64 bits.
        if (ec != std::errc{} || end != text.data() + pos) {
            Fail(error, "ack id out of range");
            return std::nullopt;
        }
        packet.ackId = id;
    }
    if (pos < text.size()) {
        auto data = ParseJson(text.substr(pos), error);
        if (!data) return std::nullopt;
        packet.data = std::move(*data);
    }

    // Missing data is null here, so each case also decides whether the payload may be absent. An
    // Event needs at least its name, so 2[] is refused.
    const nlohmann::json& d = packet.data;
    bool valid = false;
    switch (packet.type) {
        case SocketPacketType::Connect: valid = d.is_null() || d.is_object(); break;
        case SocketPacketType::Disconnect: valid = d.is_null(); break;
        case SocketPacketType::Event: valid = d.is_array() && !d.empty() && d[0].is_string(); break;
        case SocketPacketType::Ack: valid = d.is_array(); break;
        case SocketPacketType::ConnectError: valid = d.is_object() || d.is_string(); break;
        default: break;
    }
    if (!valid) {
        Fail(error, "payload does not fit packet type " + std::to_string(static_cast<int>(packet.type)));
        return std::nullopt;
    }
    return packet;
}

bool IsReservedEventName(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kReserved = {
        "connect", "connect_error", "disconnect", "disconnecting", "newListener", "removeListener"};
    return std::find(kReserved.begin(), kReserved.end(), name) != kReserved.end();
}

// Checks the shape again, so it also holds for a packet that wasn't built by DecodeSocketPacket.
// ["msg",1,2] becomes name msg and args [1,2].
std::optional<EventMessage> ParseEvent(const SocketPacket& packet, std::string* error) {
    if (packet.type != SocketPacketType::Event || !packet.data.is_array() || packet.data.empty() ||
        !packet.data[0].is_string()) {
        Fail(error, "not an event");
        return std::nullopt;
    }
    EventMessage event;
    event.name = packet.data[0].get<std::string>();
    if (IsReservedEventName(event.name)) {
        Fail(error, "reserved event name \"" + event.name + "\"");
        return std::nullopt;
    }
    // Set explicitly so that an event without arguments yields [] rather than null.
    event.args = nlohmann::json::array();
    for (std::size_t i = 1; i < packet.data.size(); ++i) event.args.push_back(packet.data[i]);
    return event;
}

namespace {

// One body for both JSON types; member order follows the type passed in. Name msg with [1,{"a":2}]
// gives 42["msg",1,{"a":2}], and an empty array gives 42["msg"].
template <class Json>
std::string EncodeEventWith(std::string_view name, const Json& arguments) {
    std::string out = "42[";
    // The name goes through the JSON writer too, so quotes and control characters in it are
    // escaped.
    out += Json(std::string(name)).dump();
    for (const auto& argument : arguments) {
        out += ',';
        out += argument.dump();
    }
    out += ']';
    return out;
}

}  // namespace

std::string EncodeEvent(std::string_view name, const nlohmann::json& arguments) {
    return EncodeEventWith(name, arguments);
}

std::string EncodeEvent(std::string_view name, const nlohmann::ordered_json& arguments) {
    return EncodeEventWith(name, arguments);
}

// With the default settings, attempt 0 and draw 0.5 deviate by 250 ms, and floor(5) is odd, so the
// wait is 1250 ms. Attempt 10 would be 1024000 ms, is cut to the ceiling of 10000, and with draw
// 0.25 drops to 8750, which the final clamp makes 5000.
std::chrono::milliseconds ReconnectDelay(const BackoffSettings& settings, std::uint64_t attempt,
                                         double random) {
    const double base = static_cast<double>(settings.delay.count());
    const double max = static_cast<double>(settings.delayMax.count());
    // A factor outside (0, 1] turns the jitter off instead of failing.
    const double jitter =
        settings.randomizationFactor > 0 && settings.randomizationFactor <= 1 ? settings.randomizationFactor : 0;
    // Past this the capped result no longer depends on the power: with jitter j the lowest delay
    // is ms * (1 - j), which is already at the cap. Clamping there keeps ms finite for any attempt.
    const double ceiling = jitter < 1 ? std::max(max / (1 - jitter), base) : 1e15;
    double ms = base * std::pow(settings.factor, static_cast<double>(attempt));
    if (!std::isfinite(ms) || ms > ceiling) ms = ceiling;
    if (jitter > 0) {
        const double deviation = std::floor(random * jitter * ms);
        const bool down = (static_cast<std::int64_t>(std::floor(random * 10)) & 1) == 0;
        ms = down ? ms - deviation : ms + deviation;
    }
    // Must follow the jitter, since an upward move can pass delayMax.
    ms = std::clamp(ms, 0.0, max);
    return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

}  // namespace platform::net
