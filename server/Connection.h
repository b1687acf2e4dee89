#pragma once
// One client's connection, from the TCP accept to its close:
//
//   TLS handshake (with --cert) -> HTTP upgrade request, checked: path "/publish/", EIO=4,
//   transport=websocket -> WebSocket -> Engine.IO open packet -> Socket.IO connect on "/" ->
//   events. The server pings (Engine.IO v4: the server sends "2", the client answers "3").
//
// Every event is read by its message class; what cannot be read is refused (counted by reason,
// never stored). Bounds: a frame larger than maxFrameBytes ends the connection (the WebSocket
// layer refuses to buffer it); a token bucket of messagesPerSecond (burst `burst`) refuses what
// is over it, and a peer that keeps flooding is closed; a client that does not read its answers
// is closed once maxQueuedBytes wait for it; and with maxInFlight messages waiting for the store,
// reading stops until the store catches up, so one peer cannot run the queue up for all.
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "server/Hub.h"

namespace server {

void StartConnection(Hub& hub, boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls);

}  // namespace server
