// Any frame through the Engine.IO / Socket.IO decoder, as the network thread meets it: an open
// packet's parameters must be usable, and an event the decoder accepts must survive being
// encoded again and decoded back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/SocketIoProtocol.h"

using namespace platform::net;

namespace {

void CheckOpen(std::string_view data) {
    std::string error;
    const auto open = ParseOpenPacket(data, &error);
    if (!open) {
        if (error.empty()) std::abort();
        return;
    }
    if (open->pingInterval.count() < 0 || open->pingTimeout.count() < 0 || open->maxPayload == 0) std::abort();
}

void CheckMessage(std::string_view data) {
    std::string error;
    const auto packet = DecodeSocketPacket(data, &error);
    if (!packet) {
        if (error.empty()) std::abort();
        return;
    }
    if (packet->nsp.empty() || packet->nsp[0] != '/') std::abort();
    if (packet->type != SocketPacketType::Event) return;
    const auto event = ParseEvent(*packet, &error);
    if (!event) return;
    if (!event->args.is_array() || IsReservedEventName(event->name)) std::abort();
    if (packet->nsp != "/") return;  // the encoder writes the root namespace only
    const std::string frame = EncodeEvent(event->name, event->args);
    if (frame.size() < 2 || frame.compare(0, 2, "42") != 0) std::abort();
    const auto again = DecodeSocketPacket(std::string_view(frame).substr(1), &error);
    if (!again) std::abort();
    const auto back = ParseEvent(*again, &error);
    // Compared as text: a number past double's range reads as infinity and writes as null.
    if (!back || back->name != event->name || back->args.dump() != event->args.dump()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    if (frame.empty()) return 0;
    // The frame's own type digit picks the decoder, as the client does.
    if (frame[0] == '0') CheckOpen(frame.substr(1));
    else CheckMessage(frame.substr(1));
    return 0;
}
