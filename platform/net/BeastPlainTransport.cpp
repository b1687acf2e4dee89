// The plain WebSocket transport (ws://), reading, writing and closing (its connection is in BeastPlainConnect.cpp).
#include "platform/net/BeastTransports.h"
#include "platform/net/BeastWebSocket.inl"

namespace platform::net::detail {

std::shared_ptr<Transport> MakePlainTransport(boost::asio::io_context& io, std::size_t readLimit) {
    using namespace beast_transport;
    return std::make_shared<WebSocketTransport<PlainStream>>(io, readLimit);
}

}  // namespace platform::net::detail
