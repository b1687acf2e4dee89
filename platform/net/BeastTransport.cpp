// The desktop's transport: Boost.Beast's WebSocket over a TCP stream, or over OpenSSL's TLS
// for wss (BeastWebSocket.inl, made in BeastPlainTransport.cpp and BeastSecureTransport.cpp),
// chosen by the server's address; and the network thread the client's io_context runs on.
#include <optional>
#include <thread>

#include <boost/asio/ssl/context.hpp>
#include <spdlog/spdlog.h>

#include "platform/net/BeastTransports.h"
#include "platform/net/SocketIoTransport.h"

namespace platform::net::detail {

namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;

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
        if (ssl_) return MakeSecureTransport(io_, readLimit_, *ssl_, verify_);
        return MakePlainTransport(io_, readLimit_);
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

}  // namespace platform::net::detail
