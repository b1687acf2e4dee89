/*
 * Runs a loopback WebSocket server whose single thread accepts a client, performs the upgrade and
 * lends the script a Link for that connection. Link calls block on the stream and report a lost
 * client through their return values, which is how a script learns to end. The serving thread and
 * the destructor share the current socket under the mutex, while the stop flag and connection
 * count are atomic.
 */
#include "tests/net/HostilePeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace platform::net::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct HostilePeer::Link::Stream {
    explicit Stream(tcp::socket socket) : ws(std::move(socket)) {}
    websocket::stream<tcp::socket> ws;
};

bool HostilePeer::Link::Accept(const nlohmann::json& open) {
    nlohmann::json fields = {{"sid", "hostile-" + std::to_string(number_)},
                             {"upgrades", nlohmann::json::array()},
                             {"pingInterval", 60000},
                             {"pingTimeout", 60000},
                             {"maxPayload", 1000000}};
    // Members of open replace defaults of the same name: {"pingInterval": 100} changes that one
    // and keeps the other four.
    fields.update(open);
    // Text frames that come before the "40" packet are dropped here, but they still appear in
    // Received().
    if (!Send("0" + fields.dump()) || !ReadUntil("40")) return false;
    return Send("40{\"sid\":\"hostile-socket-" + std::to_string(number_) + "\"}");
}

bool HostilePeer::Link::Send(std::string_view frame) {
    beast::error_code ec;
    stream_.ws.write(asio::buffer(frame.data(), frame.size()), ec);
    return !ec;
}

std::optional<std::string> HostilePeer::Link::Read() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    stream_.ws.read(buffer, ec);
    if (ec) return std::nullopt;
    std::string frame = beast::buffers_to_string(buffer.data());
    // Taken after the blocking read, so the destructor can get the mutex while a script waits for
    // its client.
    std::lock_guard lock(peer_.mutex_);
    peer_.received_.push_back(frame);
    return frame;
}

std::optional<std::string> HostilePeer::Link::ReadUntil(std::string_view prefix) {
    while (auto frame = Read()) {
        if (frame->starts_with(prefix)) return frame;
    }
    return std::nullopt;
}

void HostilePeer::Link::Drain() {
    while (Read()) {
    }
}

bool HostilePeer::Link::Stopping() const { return peer_.stopping_; }

HostilePeer::HostilePeer(Script script, int receiveBuffer) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before listening, so every accepted socket has it from its first byte.
    if (receiveBuffer > 0) ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // The port stays 0, so bind picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("the hostile peer cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

HostilePeer::~HostilePeer() {
    // Set before the shutdowns, so whatever they wake already sees it and the serving loop ends.
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        // Wakes a blocked accept, and a script blocked reading or writing.
        ::shutdown(listener_, SHUT_RDWR);
        if (current_ >= 0) ::shutdown(current_, SHUT_RDWR);
    }
    // The listener is closed after the join because Serve may still be using its descriptor.
    thread_.join();
    ::close(listener_);
}

std::string HostilePeer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/publish/"; }

std::vector<std::string> HostilePeer::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void HostilePeer::Serve() {
    asio::io_context io;
    while (!stopping_) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            current_ = fd;
        }
        // Covers a destructor that took the lock before current_ was set: it found no connection
        // to shut down, so the upgrade or script could block and the join would hang.
        if (stopping_) ::shutdown(fd, SHUT_RDWR);
        {
            tcp::socket socket(io);
            socket.assign(tcp::v4(), fd);
            Link::Stream stream(std::move(socket));
            // Allows messages of up to 64 MiB (67108864 bytes); a larger one makes Read return
            // nothing.
            stream.ws.read_message_max(64u << 20);
            beast::error_code ec;
            stream.ws.accept(ec);
            if (!ec) {
                stream.ws.text(true);
                // Counted after a successful upgrade, so a failed handshake uses up no number.
                Link link(*this, stream, ++connections_);
                script_(link);
            }
            // Closed under the lock, so the destructor never shuts down a number reused since.
            std::lock_guard lock(mutex_);
            current_ = -1;
            beast::error_code ignored;
            stream.ws.next_layer().close(ignored);
        }
    }
}

}  // namespace platform::net::testing
