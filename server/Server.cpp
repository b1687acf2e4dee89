/*
 * Starts the telemetry server, runs it on one thread and shuts it down on a signal. RunServer
 * opens the store and binds its sockets before it reports that it is listening, so a bad option or
 * a busy port ends the start with an exception. Accept then keeps one accept pending and hands
 * each new socket to StartConnection along with the shared Hub. Accepts, timers and signals are
 * all handlers on one io_context, and the acceptor, hub and TLS context are locals of RunServer
 * that those handlers reach by reference or pointer. They must therefore stay alive until io.run
 * returns.
 */
#include "server/Server.h"

#include <csignal>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>

#include "engine/Preferences.h"
#include "server/Connection.h"
#include "server/Dashboard.h"
#include "server/Hub.h"
#include "server/LogKinds.h"
#include "server/Log.h"

namespace server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Splits at the last colon, so an IPv6 address keeps its own: "[::1]:3000" gives "[::1]" and 3000,
// and the brackets are then removed. Port 0 is accepted and lets the system choose a free one.
tcp::endpoint ParseEndpoint(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("an address is HOST:PORT, not \"" + text + "\"");
    std::string host = text.substr(0, colon);
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // make_address parses numeric addresses and does no name lookup, so this one name is
    // translated by hand.
    if (host == "localhost") host = "127.0.0.1";
    const int port = std::stoi(text.substr(colon + 1));
    // Checked before the cast to unsigned short, which would turn 70000 into 4464.
    if (port < 0 || port > 65535) throw std::runtime_error("no such port in \"" + text + "\"");
    return {asio::ip::make_address(host), static_cast<unsigned short>(port)};
}

// Returns null for plain connections when neither file is given; one without the other is an
// error. The options leave TLS 1.2 and later to be negotiated.
std::unique_ptr<asio::ssl::context> MakeTls(const ServerOptions& options) {
    if (options.cert.empty() && options.key.empty()) return nullptr;
    if (options.cert.empty() || options.key.empty()) throw std::runtime_error("TLS needs both --cert and --key");
    auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                     asio::ssl::context::single_dh_use);
    tls->use_certificate_chain_file(options.cert);
    // Loaded after the certificate, so OpenSSL can reject a key that does not belong to it.
    tls->use_private_key_file(options.key, asio::ssl::context::pem);
    return tls;
}

void Accept(tcp::acceptor& acceptor, Hub& hub, asio::ssl::context* tls) {
    acceptor.async_accept([&acceptor, &hub, tls](boost::system::error_code error, tcp::socket socket) {
        // Closing the acceptor aborts the pending accept. The is_open test also covers an accept
        // that had completed but whose handler had not yet run.
        if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!error) {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            StartConnection(hub, std::move(socket), tls);
        } else if (error == asio::error::no_descriptors) {
            // Out of file descriptors: wait a moment rather than spin on the failing accept.
            hub.Refuse("no_descriptors");
            // The handler holds the timer's shared_ptr, because destroying the timer at the end of
            // this block would cancel the wait.
            auto timer = std::make_shared<asio::steady_timer>(hub.io(), std::chrono::milliseconds(50));
            timer->async_wait([timer, &acceptor, &hub, tls](boost::system::error_code) { Accept(acceptor, hub, tls); });
            return;
        }
        // Other errors concern one connection attempt, so the loop goes on to the next.
        Accept(acceptor, hub, tls);
    });
}

}  // namespace

int RunServer(const ServerOptions& options) {
    // The client's init-session class reads the device's account as it is made; the server has
    // no device, so it reads an empty store in memory, once, here on this thread.
    static const auto noAccount = engine::Preferences::InMemory();
    engine::PlayerPrefs::SetCurrent(noAccount.get());
    std::string ignored;
    ReadInitSession(nlohmann::json::object(), &ignored);

    const OperatorConfig config = options.config.empty() ? OperatorConfig{} : LoadOperatorConfig(options.config);
    const std::string storeUrl =
        options.store.empty() ? "sqlite:" + (options.dataFolder / "server.sqlite3").string() : options.store;
    // Constructing the Store applies the migrations, so the tables are ready before a client can
    // connect.
    auto store = std::make_unique<Store>(OpenDatabase(storeUrl));
    // Copied now, as the store is moved into the hub below.
    const std::string dialect(store->database().Dialect());

    asio::io_context io(1);
    auto tls = MakeTls(options);
    Hub hub(io, config, std::move(store), options.node, options.configPollMs);

    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint = ParseEndpoint(options.listen);
    acceptor.open(endpoint.protocol());
    // Must be set before bind, so a restart can take the port while old connections still linger
    // in TIME_WAIT.
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);

    std::unique_ptr<Dashboard> dashboard;
    if (!options.dashboard.empty())
        dashboard = std::make_unique<Dashboard>(hub, ParseEndpoint(options.dashboard), tls.get(), options.dashboardFiles);

    // Asked of the socket rather than the options, so a requested port 0 is logged as the port
    // really given.
    const auto bound = acceptor.local_endpoint();
    nlohmann::json listening = {{"address", bound.address().to_string()},
                                {"port", bound.port()},
                                {"tls", tls != nullptr},
                                {"store", dialect},
                                {"node", options.node}};
    if (dashboard) listening["dashboardPort"] = dashboard->port();
    Log(spdlog::level::info, "listening", listening);

    Accept(acceptor, hub, tls.get());
    hub.Start();

    asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait([&](boost::system::error_code error, int signal) {
        if (error) return;
        Log(spdlog::level::info, "stopping", {{"signal", signal}});
        boost::system::error_code ignoredError;
        acceptor.close(ignoredError);
        if (dashboard) dashboard->Stop();
        // io.stop is called from the hub's callback, not straight after Stop, so the loop keeps
        // running while the hub finishes its work.
        hub.Stop([&] {
            Log(spdlog::level::info, "stopped", {{"messages", hub.counters().messages}});
            io.stop();
        });
    });
    io.run();
    return 0;
}

}  // namespace server
