// The TLS WebSocket transport's connection: resolve, connect, the TLS handshake, the upgrade.
#include "platform/net/BeastWebSocket.inl"

namespace platform::net::detail::beast_transport {

template void WebSocketTransport<SecureStream>::Connect(const ServerUrl&, const std::string&, Connected);

}  // namespace platform::net::detail::beast_transport
