// The TLS WebSocket transport's connection: resolve, connect, the TLS handshake, the upgrade.
#include "platform/net/BeastWebSocket.inl"

namespace socketio::detail::beast_transport {

template void WebSocketTransport<SecureStream>::Connect(const ServerUrl&, const std::string&, Connected);

}  // namespace socketio::detail::beast_transport
