// The plain WebSocket transport's connection: resolve, connect, the upgrade.
#include "platform/net/BeastWebSocket.inl"

namespace socketio::detail::beast_transport {

template void WebSocketTransport<PlainStream>::Connect(const ServerUrl&, const std::string&, Connected);

}  // namespace socketio::detail::beast_transport
