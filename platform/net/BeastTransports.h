#pragma once
// The two transports of the desktop (see BeastWebSocket.inl), each made in its own file.
#include <cstddef>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include "platform/net/SocketIoTransport.h"

namespace platform::net::detail {

std::shared_ptr<Transport> MakePlainTransport(boost::asio::io_context& io, std::size_t readLimit);
std::shared_ptr<Transport> MakeSecureTransport(boost::asio::io_context& io, std::size_t readLimit,
                                               boost::asio::ssl::context& context, bool verify);

}  // namespace platform::net::detail
