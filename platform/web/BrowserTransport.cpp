// The browser page's transport: the browser's own WebSocket (emscripten's websocket API), and
// the page timer that polls the client's io_context, the page having a single thread.
//
// The browser delivers whole messages; they wait in `inbox_` and ReadSome hands them out a
// chunk at a time, as a streaming reader would, so the client's size limit and reassembly are
// the same code as on the desktop. Every completion is posted to the io_context, never run
// from inside the browser's event, so handlers run in the client's loop like any Asio handler.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/websocket.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "platform/net/SocketIoTransport.h"

namespace platform::net::detail {

namespace {

namespace asio = boost::asio;

class BrowserTransport final : public Transport {
public:
    explicit BrowserTransport(asio::io_context& io) : io_(io) {}
    ~BrowserTransport() override { Forget(); }

    void Connect(const ServerUrl& url, const std::string& target, Connected done) override {
        const std::string address = std::string(url.secure ? "wss://" : "ws://") + HostHeader(url) + target;
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = address.c_str();
        attributes.createOnMainThread = EM_TRUE;
        const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
        if (socket <= 0) {
            Complete([done] { done("cannot connect: the browser refused the WebSocket"); });
            return;
        }
        socket_ = socket;
        connected_ = std::move(done);
        // The callbacks hold a plain pointer: Forget clears them before this object goes.
        emscripten_websocket_set_onopen_callback(socket_, this, &BrowserTransport::OnOpen);
        emscripten_websocket_set_onerror_callback(socket_, this, &BrowserTransport::OnError);
        emscripten_websocket_set_onclose_callback(socket_, this, &BrowserTransport::OnClose);
        emscripten_websocket_set_onmessage_callback(socket_, this, &BrowserTransport::OnMessage);
        keepAlive_ = shared_from_this();   // until the socket is forgotten
    }

    void ReadSome(Transferred done) override {
        reader_ = std::move(done);
        DeliverRead();
    }
    bool MessageDone() const override { return messageDone_; }
    bool GotText() const override { return gotText_; }
    bool ClosedCleanly(error_code ec) const override { return ec == asio::error::eof; }

    void Write(asio::const_buffer data, Transferred done) override {
        if (!open_) {
            Complete([done] { done(asio::error::not_connected, 0); });
            return;
        }
        const std::string text(static_cast<const char*>(data.data()), data.size());
        const EMSCRIPTEN_RESULT result = emscripten_websocket_send_utf8_text(socket_, text.c_str());
        const error_code ec = result == EMSCRIPTEN_RESULT_SUCCESS ? error_code() : asio::error::broken_pipe;
        Complete([done, ec, n = data.size()] { done(ec, ec ? 0 : n); });
    }

    void Close(std::function<void()> done) override {
        if (!open_) {
            Complete(std::move(done));
            return;
        }
        closed_ = std::move(done);
        emscripten_websocket_close(socket_, 1000, "");
    }

    void Abort() override {
        Forget();
        Ended(asio::error::operation_aborted);
    }

private:
    template <class F>
    void Complete(F f) {
        asio::post(io_, [self = shared_from_this(), f = std::move(f)]() mutable { f(); });
    }

    static BrowserTransport& Of(void* user) { return *static_cast<BrowserTransport*>(user); }

    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
        BrowserTransport& self = Of(user);
        self.open_ = true;
        if (auto done = std::exchange(self.connected_, nullptr)) self.Complete([done] { done({}); });
        return EM_TRUE;
    }

    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
        // The browser tells no more than that; a close event always follows.
        Of(user).failed_ = true;
        return EM_TRUE;
    }

    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* event, void* user) {
        BrowserTransport& self = Of(user);
        const bool clean = event->wasClean && !self.failed_;
        if (auto done = std::exchange(self.connected_, nullptr)) {
            const std::string why = "cannot connect: the WebSocket closed (code " + std::to_string(event->code) + ")";
            self.Complete([done, why] { done(why); });
        }
        self.Forget();
        self.Ended(clean ? error_code(asio::error::eof) : error_code(asio::error::connection_reset));
        return EM_TRUE;
    }

    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* event, void* user) {
        BrowserTransport& self = Of(user);
        // Text arrives with a terminating NUL that is not part of the message.
        std::size_t size = event->numBytes;
        if (event->isText && size > 0) --size;
        self.inbox_.push_back({std::string(reinterpret_cast<const char*>(event->data), size), event->isText != 0});
        self.DeliverRead();
        return EM_TRUE;
    }

    // The connection is over: reads get `ec` once the inbox is empty, a waiting close is done.
    void Ended(error_code ec) {
        open_ = false;
        if (!end_) end_ = ec;
        if (auto done = std::exchange(closed_, nullptr)) Complete(std::move(done));
        DeliverRead();
    }

    void DeliverRead() {
        if (!reader_) return;
        if (!inbox_.empty()) {
            Message& message = inbox_.front();
            const std::size_t n = std::min(chunk_.size(), message.text.size() - message.taken);
            std::memcpy(chunk_.data(), message.text.data() + message.taken, n);
            message.taken += n;
            gotText_ = message.isText;
            messageDone_ = message.taken == message.text.size();
            if (messageDone_) inbox_.pop_front();
            Complete([done = std::exchange(reader_, nullptr), n] { done({}, n); });
            return;
        }
        if (end_) Complete([done = std::exchange(reader_, nullptr), ec = *end_] { done(ec, 0); });
    }

    // Drops the browser's socket and its callbacks; this object may then go.
    void Forget() {
        if (socket_ > 0) {
            emscripten_websocket_close(socket_, 1000, "");
            emscripten_websocket_delete(socket_);
            socket_ = 0;
        }
        if (keepAlive_) Complete([keep = std::move(keepAlive_)] {});
    }

    struct Message {
        std::string text;
        bool isText = true;
        std::size_t taken = 0;
    };

    asio::io_context& io_;
    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    std::shared_ptr<Transport> keepAlive_;
    Connected connected_;
    Transferred reader_;
    std::function<void()> closed_;
    std::deque<Message> inbox_;
    std::optional<error_code> end_;
    bool open_ = false;
    bool failed_ = false;
    bool messageDone_ = true;
    bool gotText_ = true;
};

class BrowserTransportFactory final : public TransportFactory {
public:
    explicit BrowserTransportFactory(asio::io_context& io) : io_(io) {}
    std::shared_ptr<Transport> Make() override { return std::make_shared<BrowserTransport>(io_); }

private:
    asio::io_context& io_;
};

}  // namespace

std::unique_ptr<TransportFactory> MakeTransportFactory(asio::io_context& io, const ServerUrl&, const SocketIoOptions&) {
    return std::make_unique<BrowserTransportFactory>(io);
}

// The page's timer polls the context every few milliseconds until it runs out of work; the
// state outlives the client's handle when a graceful close is still under way at its end.
struct NetworkLoop::State {
    asio::io_context* io = nullptr;
    std::shared_ptr<void> keepAlive;
    long interval = 0;
    bool released = false;

    static void Tick(void* user) {
        auto* state = static_cast<State*>(user);
        try {
            state->io->poll();
        } catch (const std::exception& e) {
            spdlog::error("[net] network loop: {}", e.what());
        }
        if (state->io->stopped()) {
            emscripten_clear_interval(state->interval);
            state->keepAlive.reset();
            if (state->released) delete state;
            else state->interval = 0;
        }
    }
};

NetworkLoop::NetworkLoop(asio::io_context& io, std::shared_ptr<void> keepAlive, std::function<void()>)
    : state_(std::make_unique<State>()) {
    state_->io = &io;
    state_->keepAlive = std::move(keepAlive);
    state_->interval = emscripten_set_interval(&State::Tick, 4, state_.get());
}

NetworkLoop::~NetworkLoop() {
    State* state = state_.release();
    state->io->poll();   // the shutdown that was just posted, at once
    if (!state->io->stopped()) {
        state->released = true;   // the timer frees it once the close has run its course
        return;
    }
    if (state->interval) emscripten_clear_interval(state->interval);
    delete state;
}

}  // namespace platform::net::detail
