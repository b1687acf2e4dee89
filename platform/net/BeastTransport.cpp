// The desktop's transport: Boost.Beast's WebSocket over a TCP stream, or over OpenSSL's TLS
// for wss, and the network thread the client's io_context runs on.
#include <thread>
#include <type_traits>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <spdlog/spdlog.h>

#include "platform/net/SocketIoTransport.h"

namespace socketio::detail {

namespace {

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

    void Connect(const ServerUrl& url, const std::string& target, Connected done) override {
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

    void ReadSome(Transferred done) override {
        ws_.async_read_some(asio::buffer(chunk_), [self = shared_from_this(), done](error_code ec, std::size_t n) {
            done(ec, n);
        });
    }
    bool MessageDone() const override { return ws_.is_message_done(); }
    bool GotText() const override { return ws_.got_text(); }
    bool ClosedCleanly(error_code ec) const override { return ec == websocket::error::closed; }

    void Write(asio::const_buffer data, Transferred done) override {
        ws_.async_write(data, [self = shared_from_this(), done](error_code ec, std::size_t n) { done(ec, n); });
    }

    void Close(std::function<void()> done) override {
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this(), done](error_code) { done(); });
    }

    void Abort() override {
        resolver_.cancel();
        beast::get_lowest_layer(ws_).close();
    }

private:
    void Connect(const tcp::resolver::results_type& endpoints, const std::string& host, const std::string& hostHeader,
                 const std::string& target, Done done) {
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

    bool SecureHandshake(const std::string& host, const std::string& hostHeader, const std::string& target,
                         const Done& done) {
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

    void Upgrade(const std::string& hostHeader, const std::string& target, const Done& done) {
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

    tcp::resolver resolver_;
    Stream ws_;
    std::size_t readLimit_;
    bool verify_ = true;
};

using PlainTransport = WebSocketTransport<websocket::stream<beast::tcp_stream>>;
using SecureTransport = WebSocketTransport<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>;

class BeastTransportFactory final : public TransportFactory {
public:
    BeastTransportFactory(asio::io_context& io, const ServerUrl& url, const SocketIoOptions& options)
        : io_(io), readLimit_(options.maxPayload), verify_(options.verifyCertificates) {
        if (!url.secure) return;
        ssl_.emplace(ssl::context::tls_client);
        ssl_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                          ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        if (verify_) {
            error_code ec;
            ssl_->set_default_verify_paths(ec);
            if (ec) spdlog::error("[net] no system certificate store: {}", ec.message());
            ssl_->set_verify_mode(ssl::verify_peer);
        } else {
            ssl_->set_verify_mode(ssl::verify_none);
        }
    }

    std::shared_ptr<Transport> Make() override {
        if (ssl_) return std::make_shared<SecureTransport>(io_, readLimit_, *ssl_, verify_);
        return std::make_shared<PlainTransport>(io_, readLimit_);
    }

private:
    asio::io_context& io_;
    std::size_t readLimit_;
    bool verify_;
    std::optional<ssl::context> ssl_;
};

}  // namespace

std::unique_ptr<TransportFactory> MakeTransportFactory(asio::io_context& io, const ServerUrl& url,
                                                       const SocketIoOptions& options) {
    return std::make_unique<BeastTransportFactory>(io, url, options);
}

struct NetworkLoop::State {
    std::thread thread;
};

NetworkLoop::NetworkLoop(asio::io_context&, std::shared_ptr<void> keepAlive, std::function<void()> run)
    : state_(std::make_unique<State>()) {
    state_->thread = std::thread([keepAlive = std::move(keepAlive), run = std::move(run)] { run(); });
}

NetworkLoop::~NetworkLoop() {
    std::thread& thread = state_->thread;
    if (!thread.joinable()) return;
    // Destroyed from a handler running on the network thread itself: that thread holds the core
    // and ends on its own once the shutdown has run.
    if (thread.get_id() == std::this_thread::get_id()) thread.detach();
    else thread.join();
}

}  // namespace socketio::detail
