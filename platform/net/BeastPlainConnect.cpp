// The plain WebSocket transport's connection: resolve, connect, the upgrade.
#include "platform/net/BeastWebSocket.inl"

namespace platform::net::detail::beast_transport {

template void WebSocketTransport<PlainStream>::Connect(const ServerUrl&, const std::string&, Connected);

}  // namespace platform::net::detail::beast_transport
