// The TLS WebSocket transport (wss://), reading, writing and closing (its connection is in BeastSecureConnect.cpp).
#include "platform/net/BeastTransports.h"
#include "platform/net/BeastWebSocket.inl"

namespace platform::net::detail {

std::shared_ptr<Transport> MakeSecureTransport(boost::asio::io_context& io, std::size_t readLimit,
                                               boost::asio::ssl::context& context, bool verify) {
    using namespace beast_transport;
    return std::make_shared<WebSocketTransport<SecureStream>>(io, readLimit, context, verify);
}

}  // namespace platform::net::detail
