#pragma once
// The desktop's WebSocket transport as a template over Beast's stream: plain TCP, or OpenSSL's
// TLS for wss. Private to platform/net.
//
// Beast's composed operations make this one of the build's heaviest pieces to compile, so it
// is compiled in four files side by side rather than one that took a minute or more and gigabytes
// alone: for each stream, the connection (resolve, connect, TLS, upgrade: Beast...Connect.cpp,
// which instantiates Connect) and the rest (Beast...Transport.cpp, which makes the transport and
// declares Connect as instantiated elsewhere). BeastTransport.cpp picks one by the address.
#include <cstddef>
#include <memory>
#include <thread>
#include <type_traits>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/net/SocketIoTransport.h"

namespace platform::net::detail::beast_transport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

template <class Stream>
class WebSocketTransport final : public Transport {
    static constexpr bool kSecure = !std::is_same_v<typename Stream::next_layer_type, beast::tcp_stream>;
    using Done = std::function<void(error_code)>;

public:
    // Beast refuses a message over readLimit from its header, before reading any of it.
    WebSocketTransport(asio::io_context& io, std::size_t readLimit) requires(!kSecure)
        : resolver_(io), ws_(io), readLimit_(readLimit) {}
    WebSocketTransport(asio::io_context& io, std::size_t readLimit, ssl::context& context, bool verify)
        requires(kSecure)
        : resolver_(io), ws_(io, context), readLimit_(readLimit), verify_(verify) {}

    void Connect(const ServerUrl& url, const std::string& target, Connected done) override;
    void ReadSome(Transferred done) override;
    bool MessageDone() const override { return ws_.is_message_done(); }
    bool GotText() const override { return ws_.got_text(); }
    bool ClosedCleanly(error_code ec) const override { return ec == websocket::error::closed; }
    void Write(asio::const_buffer data, Transferred done) override;
    void Close(std::function<void()> done) override;
    void Abort() override {
        resolver_.cancel();
        beast::get_lowest_layer(ws_).close();
    }

private:
    void Connect(const tcp::resolver::results_type& endpoints, const std::string& host, const std::string& hostHeader,
                 const std::string& target, Done done);
    bool SecureHandshake(const std::string& host, const std::string& hostHeader, const std::string& target,
                         const Done& done);
    void Upgrade(const std::string& hostHeader, const std::string& target, const Done& done);

    tcp::resolver resolver_;
    Stream ws_;
    std::size_t readLimit_;
    bool verify_ = true;
};

// ---------------------------------------------------------------------------------------------
// Connecting: resolve, connect, the TLS handshake for wss, the WebSocket upgrade.

template <class Stream>
void WebSocketTransport<Stream>::Connect(const ServerUrl& url, const std::string& target, Connected done) {
    resolver_.async_resolve(
        url.host, url.port,
        [this, self = shared_from_this(), host = url.host, hostHeader = HostHeader(url), target, done](
            error_code ec, tcp::resolver::results_type results) {
            if (ec) return done("cannot resolve " + host + ": " + ec.message());
            Connect(results, host, hostHeader, target, [done](error_code ec) {
                done(ec ? "cannot connect: " + ec.message() : std::string());
            });
        });
}

template <class Stream>
void WebSocketTransport<Stream>::Connect(const tcp::resolver::results_type& endpoints, const std::string& host,
                                     const std::string& hostHeader, const std::string& target, Done done) {
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).async_connect(
        endpoints, [this, self, host, hostHeader, target, done](error_code ec, const tcp::endpoint&) {
            if (ec) return done(ec);
            if constexpr (kSecure) {
                if (!SecureHandshake(host, hostHeader, target, done)) return;
            } else {
                Upgrade(hostHeader, target, done);
            }
        });
}

template <class Stream>
bool WebSocketTransport<Stream>::SecureHandshake(const std::string& host, const std::string& hostHeader,
                                             const std::string& target, const Done& done) {
    auto& tls = ws_.next_layer();
    // Server name indication, without which hosts that serve several names hand out the
    // wrong certificate. Not for address literals, where it is not allowed.
    error_code addressError;
    asio::ip::make_address(host, addressError);
    if (addressError && !SSL_set_tlsext_host_name(tls.native_handle(), host.c_str())) {
        done(error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
        return false;
    }
    if (verify_) tls.set_verify_callback(ssl::host_name_verification(host));
    tls.async_handshake(ssl::stream_base::client,
                        [this, self = shared_from_this(), hostHeader, target, done](error_code ec) {
                            if (ec) return done(ec);
                            Upgrade(hostHeader, target, done);
                        });
    return true;
}

template <class Stream>
void WebSocketTransport<Stream>::Upgrade(const std::string& hostHeader, const std::string& target, const Done& done) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
        request.set(beast::http::field::user_agent, "socketio-client");
    }));
    // Our own limit; a smaller one from the server is applied while reading.
    ws_.read_message_max(readLimit_);
    ws_.async_handshake(hostHeader, target, [this, self = shared_from_this(), done](error_code ec) {
        if (!ec) ws_.text(true);
        done(ec);
    });
}

// ---------------------------------------------------------------------------------------------
// The open connection: reading, writing, closing.

template <class Stream>
void WebSocketTransport<Stream>::ReadSome(Transferred done) {
    ws_.async_read_some(asio::buffer(chunk_), [self = this->shared_from_this(), done](error_code ec, std::size_t n) {
        done(ec, n);
    });
}

template <class Stream>
void WebSocketTransport<Stream>::Write(asio::const_buffer data, Transferred done) {
    ws_.async_write(data, [self = this->shared_from_this(), done](error_code ec, std::size_t n) { done(ec, n); });
}

template <class Stream>
void WebSocketTransport<Stream>::Close(std::function<void()> done) {
    ws_.async_close(websocket::close_code::normal, [self = this->shared_from_this(), done](error_code) { done(); });
}

using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Each compiled once, in its Beast...Connect.cpp.
extern template void WebSocketTransport<PlainStream>::Connect(const ServerUrl&, const std::string&, Connected);
extern template void WebSocketTransport<SecureStream>::Connect(const ServerUrl&, const std::string&, Connected);

}  // namespace platform::net::detail::beast_transport
