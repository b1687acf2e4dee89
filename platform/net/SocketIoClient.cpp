// The client's moving parts, all but the public handle living on the network thread:
//
//   Dispatcher   the handler tables and the "alive" guard; hands every event to the post function
//   Transport    one WebSocket connection, one per attempt (SocketIoTransport.h: the build's own)
//   Core         the io_context and the connection's state machine
//
// State machine (Core::state_): Idle -> Connecting (the transport's connect and WebSocket upgrade,
// then the Engine.IO open packet) -> Open (namespace connect "40" sent) -> Connected (server's 40{"sid"}).
// A failed attempt or a lost link goes to Waiting (the backoff timer) and from there to
// Connecting again. Each attempt and each teardown bumps generation_, and every completion
// handler carries the generation it was started under, so work belonging to a dead transport
// or a cancelled timer finds itself stale and does nothing.
#include "platform/net/SocketIoClient.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <random>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <spdlog/spdlog.h>

#include "platform/net/SocketIoTransport.h"

namespace platform::net {

namespace asio = boost::asio;
using detail::error_code;

// Handlers see this name in SocketIoEvent::name and in the log lines about failed callbacks. The
// fallback after the switch catches a value cast from outside the enum. Leaving out a default case
// lets the compiler warn when a new enumerator has no name here.
std::string_view ClientEventName(ClientEvent event) {
    switch (event) {
        case ClientEvent::Connect: return "connect";
        case ClientEvent::Disconnect: return "disconnect";
        case ClientEvent::Error: return "error";
        case ClientEvent::Reconnect: return "reconnect";
        case ClientEvent::Reconnecting: return "reconnecting";
        case ClientEvent::ReconnectAttempt: return "reconnect_attempt";
        case ClientEvent::ReconnectFailed: return "reconnect_failed";
    }
    return "unknown";
}

namespace {

// Sizes Dispatcher::client_, which is indexed by the enumerator's own value without a bounds
// check. Adding a ClientEvent means raising this count too, or Add and Run would index past the
// array.
constexpr std::size_t kClientEventCount = 7;

// Keeps log lines short when a peer sends something huge. The limit counts bytes: a text of 120 is
// logged whole, while one of 121 becomes its first 120 bytes plus three dots.
std::string Preview(std::string_view text) {
    constexpr std::size_t kMax = 120;
    return text.size() <= kMax ? std::string(text) : std::string(text.substr(0, kMax)) + "...";
}

}  // namespace

namespace detail {

// Holds what the user's callbacks need and nothing of the network, so a job still sitting in the
// application's queue can outlive the client. Such jobs keep a weak pointer, and if the dispatcher
// is gone when they run they do nothing. Two locks split the work: handlersMutex_ covers the
// tables for short moments, callbackMutex_ is held while user code runs.
class Dispatcher : public std::enable_shared_from_this<Dispatcher> {
public:
    explicit Dispatcher(PostFunction post) : post_(std::move(post)) {}

    // Handlers for the same name pile up and run in the order they were added. They may be added
    // from a thread other than the network one, and also from inside a handler, because Run does
    // not hold handlersMutex_ while calling out.
    void Add(std::string name, SocketIoHandler handler) {
        std::lock_guard lock(handlersMutex_);
        server_[std::move(name)].push_back(std::move(handler));
    }
    void Add(ClientEvent event, SocketIoHandler handler) {
        std::lock_guard lock(handlersMutex_);
        client_[static_cast<std::size_t>(event)].push_back(std::move(handler));
    }

    void Deliver(ClientEvent event, nlohmann::json args) {
        Post(event, SocketIoEvent{std::string(ClientEventName(event)), std::move(args), {}});
    }
    // The name comes from the server, so it is looked up in server_ even when it equals a client
    // event's name. The empty optional passed to Post is what keeps the two tables apart.
    void Deliver(std::string name, nlohmann::json args, std::string raw) {
        Post(std::nullopt, SocketIoEvent{std::move(name), std::move(args), std::move(raw)});
    }
    // The report takes the same route as events, so it arrives on the post function's thread and
    // after events posted earlier if that function keeps order. It is dropped if the client has
    // been killed by then.
    void Complete(EmitDone done, bool written) {
        if (!done) return;
        std::weak_ptr<Dispatcher> weak = weak_from_this();
        PostJob("emit done", [weak, done = std::move(done), written] {
            if (auto self = weak.lock()) self->Guarded("emit done", [&] { done(written); });
        });
    }

    // The packet text of server events handed to the post function and not yet run.
    std::size_t UndeliveredBytes() const { return undeliveredBytes_; }

    // After this returns no handler is running and none will run again. A handler may call it
    // (destroying the client from inside its own callback), hence the recursive mutex.
    void Kill() {
        std::lock_guard guard(callbackMutex_);
        alive_ = false;
    }

private:
    void Post(std::optional<ClientEvent> client, SocketIoEvent event) {
        std::weak_ptr<Dispatcher> weak = weak_from_this();
        const std::string name = event.name;
        // Without a post function the job runs before Post returns, so nothing can pile up and
        // nothing is counted. Client events carry an empty raw text and count as zero either way.
        const std::size_t bytes = post_ ? event.raw.size() : 0;
        // Counted before the job is handed over, because another thread may run it and subtract
        // the bytes before PostJob has even returned. Adding afterwards could wrap the unsigned
        // counter below zero for a moment.
        undeliveredBytes_ += bytes;
        PostJob(name, [weak, client, bytes, event = std::move(event)] {
            if (auto self = weak.lock()) {
                // Released before the handlers run, so a slow handler does not hold its own event
                // against the limit that Core checks.
                self->undeliveredBytes_ -= bytes;
                self->Run(client, event);
            }
        });
    }

    void PostJob(const std::string& what, std::function<void()> job) {
        // With no post function the callback runs right here, on the network thread for events
        // raised by Core. A handler that blocks then stalls reads, pings and timers.
        if (!post_) {
            job();
            return;
        }
        try {
            post_(std::move(job));
        } catch (const std::exception& e) {
            spdlog::error("[net] could not post \"{}\": {}", what, e.what());
        }
    }

    // Runs one callback unless the client has gone; what it throws is logged, never passed on.
    template <class F>
    void Guarded(std::string_view what, F&& f) {
        std::lock_guard guard(callbackMutex_);
        // Tested under callbackMutex_, which Kill also takes: a callback either finishes before
        // Kill returns or sees false here and does not start.
        if (!alive_) return;
        try {
            f();
        } catch (const std::exception& e) {
            spdlog::error("[net] handler for \"{}\" failed: {}", what, e.what());
        } catch (...) {
            spdlog::error("[net] handler for \"{}\" failed", what);
        }
    }

    void Run(std::optional<ClientEvent> client, const SocketIoEvent& event) {
        // Held across the whole list, so Kill from another thread waits until this event's
        // handlers are through. Guarded locks it again for each handler, which works because the
        // mutex is recursive.
        std::lock_guard guard(callbackMutex_);
        if (!alive_) return;
        // The list is copied so that handlersMutex_ can be released before user code runs. A
        // handler that calls On would otherwise lock a plain mutex twice, or grow the vector being
        // walked.
        std::vector<SocketIoHandler> handlers;
        {
            std::lock_guard lock(handlersMutex_);
            if (client) {
                handlers = client_[static_cast<std::size_t>(*client)];
            } else if (auto it = server_.find(event.name); it != server_.end()) {
                handlers = it->second;
            }
        }
        for (const auto& handler : handlers) {
            // Guarded looks at alive_ again for each handler. If the first of three destroys the
            // client, the other two are skipped. One that throws is logged and the next still
            // runs.
            Guarded(event.name, [&] { handler(event); });
        }
    }

    PostFunction post_;
    std::mutex handlersMutex_;
    std::unordered_map<std::string, std::vector<SocketIoHandler>> server_;
    std::array<std::vector<SocketIoHandler>, kClientEventCount> client_;
    std::recursive_mutex callbackMutex_;
    bool alive_ = true;
    std::atomic<std::size_t> undeliveredBytes_{0};
};

class Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::string url, SocketIoOptions options, std::shared_ptr<Dispatcher> dispatcher)
        : work_(asio::make_work_guard(io_)),
          options_(std::move(options)),
          dispatcher_(std::move(dispatcher)),
          connectTimer_(io_),
          pingTimer_(io_),
          reconnectTimer_(io_),
          rng_(options_.randomSeed ? *options_.randomSeed : std::random_device{}()) {
        url_ = ParseServerUrl(url, options_.path, &urlError_);
        if (!url_) spdlog::error("[net] bad server URL \"{}\": {}", url, urlError_);
        if (url_) transports_ = MakeTransportFactory(io_, *url_, options_);
        query_ = options_.query;
        backoff_ = BackoffSettings{options_.reconnectionDelay, options_.reconnectionDelayMax, options_.factor,
                                   options_.randomizationFactor};
    }

    // The network thread's body. A handler that throws is logged and the loop goes on.
    void Run() {
        for (;;) {
            try {
                io_.run();
                // run returns normally once the work guard is reset and the last pending operation
                // has completed. After an exception it may simply be called again, with no
                // restart.
                return;
            } catch (const std::exception& e) {
                spdlog::error("[net] network thread: {}", e.what());
            }
        }
    }

    asio::io_context& Context() { return io_; }

    void Open() { Post([](Core& core) { core.DoOpen(); }); }
    void Close() { Post([](Core& core) { core.DoClose(); }); }
    void Shutdown() {
        Post([](Core& core) {
            core.shuttingDown_ = true;
            core.DoClose();
            // Letting go of the guard last lets the loop end, but not before the closing handshake
            // started by DoClose has finished or been cut off by its timer.
            core.work_.reset();
        });
    }

    template <class Json>
    bool Emit(std::string_view event, const Json& arguments, EmitDone done) {
        if (IsReservedEventName(event)) {
            spdlog::warn("[net] \"{}\" is a reserved event name; not emitted", event);
            return false;
        }
        // A quick refusal for the caller's thread. The link can still drop before the posted job
        // runs, so the state is checked again there. When Emit returns false, done is not called;
        // true means accepted, and done later tells whether the frame was written.
        if (!connected_) {
            spdlog::debug("[net] not connected; \"{}\" not emitted", event);
            return false;
        }
        std::string frame;
        try {
            frame = EncodeEvent(event, arguments);
        } catch (const nlohmann::json::exception& e) {
            spdlog::warn("[net] \"{}\" cannot be encoded: {}", event, e.what());
            return false;
        }
        const std::size_t size = frame.size();
        if (size > maxPayload_) {
            spdlog::warn("[net] \"{}\" is {} bytes, over the frame limit of {}; not emitted", event, size,
                         maxPayload_.load());
            return false;
        }
        // Reserves the room first and gives it back if that was too much, so that two threads
        // cannot both pass on the same free space. With a limit of 100 and two emits of 60, the
        // first sees 60 and stays; the second sees 120, takes its 60 back and is refused.
        if (pendingBytes_.fetch_add(size) + size > options_.maxPendingBytes) {
            pendingBytes_ -= size;
            spdlog::warn("[net] {} bytes already waiting; \"{}\" not emitted", options_.maxPendingBytes, event);
            return false;
        }
        // Counted before the job is posted, because the network thread might settle the emit, and
        // count it down, before this thread gets any further.
        ++pendingEmits_;
        asio::post(io_, [self = shared_from_this(), write = Outgoing{std::move(frame), true, std::move(done)}]() mutable {
            if (self->state_ != State::Connected) {
                // These bytes were reserved by Emit but have not reached writes_, so
                // DropTransport, which gives back queuedBytes_, has not released them. They must
                // be released here.
                self->pendingBytes_ -= write.frame.size();
                return self->Settle(write, /*written=*/false);
            }
            self->Enqueue(std::move(write));
        });
        return true;
    }

    std::size_t PendingEmits() const { return pendingEmits_; }

    bool IsConnected() const { return connected_; }
    std::string Id() const {
        std::lock_guard lock(mutex_);
        return id_;
    }
    void SetQuery(QueryParameters query) {
        std::lock_guard lock(mutex_);
        query_ = std::move(query);
    }
    QueryParameters Query() const {
        std::lock_guard lock(mutex_);
        return query_;
    }

private:
    enum class State { Idle, Connecting, Open, Connected, Waiting };

    struct Outgoing {
        std::string frame;
        bool emit = false;  // counted in pendingEmits_ (the rest are our own pongs and connects)
        EmitDone done;
    };

    // An emit's end, written or lost: its caller hears of it, then it stops counting (in that
    // order, so that a caller who sees no emit pending finds every report already posted).
    void Settle(Outgoing& write, bool written) {
        // Pongs and namespace connects were not counted in pendingEmits_, so counting them down
        // would wrap the counter.
        if (!write.emit) return;
        dispatcher_->Complete(std::move(write.done), written);
        --pendingEmits_;
    }

    template <class F>
    void Post(F f) {
        asio::post(io_, [self = shared_from_this(), f] { f(*self); });
    }

    void DoOpen() {
        // Once shutdown has begun, a late Open must not start a connection that would keep the
        // network thread from ending.
        if (shuttingDown_) return;
        if (!url_) {
            dispatcher_->Deliver(ClientEvent::Error, {"bad server URL: " + urlError_});
            return;
        }
        // Opening twice has no effect, and neither does opening while a reconnection is waiting:
        // the backoff runs its course. After Close, a refusal by the server or ReconnectFailed the
        // state is Idle again, and Open starts over with zero attempts.
        if (state_ != State::Idle) return;
        skipReconnect_ = false;
        reconnecting_ = false;
        attempts_ = 0;
        StartAttempt();
    }

    void DoClose() {
        // Set even when already Idle, so that nothing schedules a reconnection until the next
        // DoOpen clears it.
        skipReconnect_ = true;
        reconnecting_ = false;
        attempts_ = 0;
        if (state_ == State::Idle) return;
        // Read before DropTransport resets the state. Disconnect is reported just for a link that
        // had reached Connected, so closing during an attempt or a backoff wait raises no event.
        const bool wasConnected = state_ == State::Connected;
        DropTransport(/*graceful=*/true, /*goodbye=*/wasConnected);
        if (wasConnected) dispatcher_->Deliver(ClientEvent::Disconnect, {"io client disconnect"});
    }

    QueryParameters CurrentQuery() {
        if (options_.queryProvider) {
            try {
                // Called on the network thread for each attempt, so a reconnection can carry fresh
                // values. mutex_ is not held during the call, which lets the provider use Query or
                // SetQuery without deadlock. What it returns replaces an earlier SetQuery.
                auto query = options_.queryProvider();
                std::lock_guard lock(mutex_);
                query_ = std::move(query);
            } catch (const std::exception& e) {
                spdlog::error("[net] query provider failed, keeping the last query: {}", e.what());
            }
        }
        std::lock_guard lock(mutex_);
        return query_;
    }

    void StartAttempt() {
        const std::uint64_t generation = ++generation_;
        state_ = State::Connecting;
        maxPayload_ = std::min(OpenPacket{}.maxPayload, options_.maxPayload);
        const std::string target = HandshakeTarget(*url_, CurrentQuery());
        transport_ = transports_->Make();
        auto self = shared_from_this();

        connectTimer_.expires_after(options_.timeout);
        connectTimer_.async_wait([self, generation](error_code ec) {
            if (ec || generation != self->generation_) return;
            self->FailAttempt("timeout");
        });
        transport_->Connect(*url_, target, [self, generation](const std::string& failure) {
            if (generation != self->generation_) return;
            if (!failure.empty()) return self->FailAttempt(failure);
            self->ReadNext();
        });
    }

    void FailAttempt(const std::string& message) {
        if (state_ != State::Connecting) return;
        // With no server around this repeats every few seconds for as long as the game runs:
        // say it once, then only at debug level.
        spdlog::log(attempts_ <= 1 ? spdlog::level::warn : spdlog::level::debug, "[net] connection attempt failed: {}",
                    message);
        DropTransport(/*graceful=*/false, /*goodbye=*/false);
        dispatcher_->Deliver(ClientEvent::Error, {message});
        // Still true when the failed attempt was itself a reconnection. ScheduleReconnect returns
        // at once while it is set, so without this line the retries would stop after the first.
        // attempts_ is kept, so the backoff goes on from where it was.
        reconnecting_ = false;
        ScheduleReconnect();
    }

    // The link died on its own: reconnect, the backoff starting afresh.
    void LinkLost(const std::string& reason) {
        // A link that dies before the open packet counts as a failed attempt, so its backoff
        // continues. Resetting attempts_ for it would retry a half-working server at the shortest
        // delay without end.
        if (state_ == State::Connecting) return FailAttempt(reason);
        if (state_ != State::Open && state_ != State::Connected) return;
        spdlog::warn("[net] connection lost: {}", reason);
        const bool wasConnected = state_ == State::Connected;
        DropTransport(/*graceful=*/false, /*goodbye=*/false);
        attempts_ = 0;
        if (wasConnected) dispatcher_->Deliver(ClientEvent::Disconnect, {reason});
        ScheduleReconnect();
    }

    // The server ended the session (41) or refused it (44): no reconnection.
    void EndedByServer(std::optional<std::string> refusal) {
        const bool wasConnected = state_ == State::Connected;
        // Stops the automatic retries but not the user: the state ends up Idle, and a later Open
        // clears the flag.
        skipReconnect_ = true;
        reconnecting_ = false;
        attempts_ = 0;
        DropTransport(/*graceful=*/true, /*goodbye=*/false);
        if (refusal) dispatcher_->Deliver(ClientEvent::Error, {*refusal});
        if (wasConnected) dispatcher_->Deliver(ClientEvent::Disconnect, {"io server disconnect"});
    }

    void ScheduleReconnect() {
        if (shuttingDown_ || skipReconnect_ || !options_.reconnection || reconnecting_) return;
        // With two attempts allowed, failures find attempts_ at 0, then 1, and each schedules a
        // retry; the third finds 2 and reports ReconnectFailed. A limit of zero reports it at
        // once. The state was left Idle by DropTransport, so Open works afterwards.
        if (attempts_ >= options_.reconnectionAttempts) {
            attempts_ = 0;
            dispatcher_->Deliver(ClientEvent::ReconnectFailed, nlohmann::json::array());
            return;
        }
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        // The distribution promises a value below 1, but rounding in some library implementations
        // can return exactly 1. Capping at the largest double under 1 keeps the range half open.
        const double random = std::min(uniform(rng_), std::nextafter(1.0, 0.0));
        // The delay is worked out from the number of attempts before this one, starting at 0,
        // while the log and the events after the increment show 1 for the first retry.
        const auto delay = ReconnectDelay(backoff_, attempts_++, random);
        reconnecting_ = true;
        state_ = State::Waiting;
        // StartAttempt bumps this again when the wait ends. A Close during the wait does so
        // through DropTransport, which makes a timer completion that is already queued stale.
        const std::uint64_t generation = ++generation_;
        spdlog::log(attempts_ <= 1 ? spdlog::level::info : spdlog::level::debug, "[net] reconnection attempt {} in {} ms",
                    attempts_, delay.count());
        reconnectTimer_.expires_after(delay);
        reconnectTimer_.async_wait([self = shared_from_this(), generation](error_code ec) {
            if (ec || generation != self->generation_ || self->state_ != State::Waiting) return;
            self->dispatcher_->Deliver(ClientEvent::ReconnectAttempt, {self->attempts_});
            self->dispatcher_->Deliver(ClientEvent::Reconnecting, {self->attempts_});
            self->StartAttempt();
        });
    }

    // Forgets the current transport: all its pending work turns stale. A graceful end of an open
    // link writes "41" first when asked and closes the WebSocket properly, bounded by a timer.
    void DropTransport(bool graceful, bool goodbye) {
        const bool wasOpen = state_ == State::Open || state_ == State::Connected;
        ++generation_;
        state_ = State::Idle;
        connected_ = false;
        connectTimer_.cancel();
        pingTimer_.cancel();
        reconnectTimer_.cancel();
        pendingBytes_ -= queuedBytes_;
        queuedBytes_ = 0;
        for (auto& write : writes_) Settle(write, /*written=*/false);
        writes_.clear();
        message_.clear();
        discarding_ = false;
        const bool busy = writing_;
        writing_ = false;
        auto transport = std::move(transport_);
        if (!transport) return;
        if (!graceful || busy || !wasOpen) {
            transport->Abort();
            return;
        }
        auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::seconds(1));
        timer->async_wait([transport](error_code ec) {
            if (!ec) transport->Abort();
        });
        auto finish = [transport, timer] {
            transport->Abort();
            timer->cancel();
        };
        if (!goodbye) return transport->Close(finish);
        auto frame = std::make_shared<std::string>("41");
        transport->Write(asio::buffer(*frame), [transport, frame, finish](error_code ec, std::size_t) {
            if (ec) return finish();
            transport->Close(finish);
        });
    }

    void ReadNext() {
        auto transport = transport_;
        const std::uint64_t generation = generation_;
        transport->ReadSome([self = shared_from_this(), transport, generation](error_code ec, std::size_t n) {
            if (generation != self->generation_) return;
            if (ec) {
                // However the read ends (close frame, end of stream, reset), the peer went away.
                if (!transport->ClosedCleanly(ec)) spdlog::info("[net] read: {}", ec.message());
                return self->LinkLost("transport close");
            }
            self->OnBytes(transport->Chunk(), n, transport->MessageDone(), transport->GotText());
            if (generation == self->generation_) self->ReadNext();
        });
    }

    // Collects a message piece by piece; one over maxPayload is skipped to its end without ever
    // being held whole.
    void OnBytes(const char* data, std::size_t n, bool messageDone, bool text) {
        // Say the server's limit is 20000, ours is larger, and 40000 bytes arrive as 16384, 16384
        // and 7232. The first piece is kept; the second would make 32768, so discarding starts
        // with 16384 counted and grows to 32768; the third brings 40000, which is logged. The link
        // stays up, unlike for a message over our own limit, where Beast fails the read.
        if (!discarding_ && message_.size() + n > maxPayload_) {
            discarding_ = true;
            discardedBytes_ = message_.size();
            message_.clear();
        }
        if (discarding_) discardedBytes_ += n;
        else message_.append(data, n);
        if (!messageDone) return;
        if (discarding_) {
            spdlog::warn("[net] dropped a frame of {} bytes, over the limit of {}", discardedBytes_,
                         maxPayload_.load());
            discarding_ = false;
            return;
        }
        // Moved into a local because handling it can end in DropTransport, which clears message_
        // while the frame is still being looked at.
        std::string frame = std::move(message_);
        message_.clear();
        HandleFrame(frame, text);
    }

    void HandleFrame(const std::string& frame, bool text) {
        if (!text) {
            spdlog::warn("[net] dropped a binary frame of {} bytes", frame.size());
            return;
        }
        if (frame.empty()) {
            spdlog::warn("[net] dropped an empty frame");
            return;
        }
        // The first byte is the Engine.IO packet type and the rest its payload. The empty frame
        // was turned away above, so both this and frame[0] are in range.
        const std::string_view data = std::string_view(frame).substr(1);
        if (state_ == State::Connecting) {
            std::string error = "expected the open packet";
            const auto open = frame[0] == '0' ? ParseOpenPacket(data, &error) : std::nullopt;
            if (!open) return FailAttempt("parse error: " + error + ": " + Preview(frame));
            return OnOpenPacket(*open);
        }
        switch (static_cast<EnginePacket>(frame[0])) {
            case EnginePacket::Close: return LinkLost("transport close");
            case EnginePacket::Ping:
                // Armed before answering, since Send may drop the link: a timer armed after that
                // would carry the generation of the wait that follows. A ping's payload goes back
                // unchanged, so "2abc" is answered with "3abc".
                ArmPingTimer();
                Send("3" + std::string(data));
                return;
            case EnginePacket::Message: return HandleSocketPacket(data, frame.size());
            case EnginePacket::Open:
            case EnginePacket::Pong:
            case EnginePacket::Upgrade:
            case EnginePacket::Noop: spdlog::debug("[net] ignored: {}", Preview(frame)); return;
        }
        spdlog::warn("[net] dropped an unknown Engine.IO packet: {}", Preview(frame));
    }

    void OnOpenPacket(const OpenPacket& open) {
        connectTimer_.cancel();
        // Must be stored before ArmPingTimer, which reads the ping interval and timeout from it.
        session_ = open;
        // The server may ask for less than we allow, never for more.
        maxPayload_ = std::min(open.maxPayload, options_.maxPayload);
        state_ = State::Open;
        ArmPingTimer();
        // Reconnect is raised here, when the transport is back, and so before the Connect event,
        // which waits for the namespace. The count is copied first because attempts_ is reset,
        // which also restarts the backoff for later losses.
        if (reconnecting_) {
            const std::uint64_t attempt = attempts_;
            reconnecting_ = false;
            attempts_ = 0;
            dispatcher_->Deliver(ClientEvent::Reconnect, {attempt});
        }
        Send("40");
    }

    void HandleSocketPacket(std::string_view data, std::size_t frameSize) {
        std::string error;
        auto packet = DecodeSocketPacket(data, &error);
        if (!packet) {
            spdlog::warn("[net] dropped a packet ({}): {}", error, Preview(data));
            return;
        }
        if (packet->nsp != "/") {
            spdlog::warn("[net] dropped a packet for namespace {}", packet->nsp);
            return;
        }
        switch (packet->type) {
            case SocketPacketType::Connect: return OnNamespaceConnect(*packet);
            case SocketPacketType::Disconnect: return EndedByServer(std::nullopt);
            case SocketPacketType::ConnectError: {
                const auto& d = packet->data;
                // The reason may come as a plain string or as an object with a string "message".
                // Anything else leaves the general text.
                std::string message = d.is_string() ? d.get<std::string>() : "connect error";
                if (d.is_object() && d.contains("message") && d["message"].is_string()) message = d["message"].get<std::string>();
                spdlog::warn("[net] the server refused the connection: {}", message);
                return EndedByServer(message);
            }
            case SocketPacketType::Event: {
                if (state_ != State::Connected) {
                    spdlog::warn("[net] dropped an event before the namespace connected: {}", Preview(data));
                    return;
                }
                auto event = ParseEvent(*packet, &error);
                if (!event) {
                    spdlog::warn("[net] dropped an event ({}): {}", error, Preview(data));
                    return;
                }
                if (packet->ackId) spdlog::debug("[net] \"{}\" asks for an ack; acks are not sent", event->name);
                // Events the main thread has not taken yet are held in its queue: a server that
                // sends faster than they are handled would grow it without end.
                if (dispatcher_->UndeliveredBytes() + frameSize > options_.maxPendingBytes) {
                    spdlog::warn("[net] {} bytes of events not yet handled, over the limit of {}; dropping the link",
                                 dispatcher_->UndeliveredBytes(), options_.maxPendingBytes);
                    return LinkLost("transport error");
                }
                dispatcher_->Deliver(std::move(event->name), std::move(event->args), std::string(data));
                return;
            }
            default: spdlog::debug("[net] ignored: {}", Preview(data)); return;
        }
    }

    void OnNamespaceConnect(const SocketPacket& packet) {
        if (state_ != State::Open) {
            spdlog::warn("[net] dropped a namespace connect while already connected");
            return;
        }
        const auto sid = packet.data.is_object() ? packet.data.find("sid") : packet.data.end();
        if (!packet.data.is_object() || sid == packet.data.end() || !sid->is_string()) {
            return LinkLost("parse error");
        }
        {
            // The id is written before connected_ turns true, so a thread that sees IsConnected
            // return true does not read the id of the session before.
            std::lock_guard lock(mutex_);
            id_ = sid->get<std::string>();
        }
        state_ = State::Connected;
        // Set before the event is delivered, so that a Connect handler run inline can emit
        // straight away.
        connected_ = true;
        dispatcher_->Deliver(ClientEvent::Connect, nlohmann::json::array());
    }

    // The server must ping within pingInterval + pingTimeout; only its pings re-arm this, never
    // our own traffic, or a dead link that we keep writing to would look alive forever.
    void ArmPingTimer() {
        // Re-arming cancels the earlier wait, but one that has just expired may already be queued
        // without an error, and the generation is the same. The token tells it that a newer wait
        // has taken over.
        const std::uint64_t token = ++pingToken_;
        const std::uint64_t generation = generation_;
        // With an interval of 25 seconds and a timeout of 20, the link is given up 45 seconds
        // after the last ping, or after the open packet if no ping came.
        pingTimer_.expires_after(session_.pingInterval + session_.pingTimeout);
        pingTimer_.async_wait([self = shared_from_this(), generation, token](error_code ec) {
            if (ec || generation != self->generation_ || token != self->pingToken_) return;
            self->LinkLost("ping timeout");
        });
    }

    // Our own frames (the namespace connect, pongs) are never refused like an emit, but a server
    // that makes us answer faster than it reads (a flood of large pings) is dropped: they may
    // take one frame's room past the emits' limit and no more.
    void Send(std::string frame) {
        // With room for 1000 bytes of emits and a frame limit of 200 the bound is 1200. When emits
        // fill all 1000, a pong of 150 still fits at 1150; a further one of 100 would make 1250
        // and drops the link.
        const std::size_t limit = options_.maxPendingBytes + maxPayload_;
        if (pendingBytes_ + frame.size() > limit) {
            spdlog::warn("[net] {} bytes waiting to be written, over the limit of {}; dropping the link",
                         pendingBytes_.load() + frame.size(), limit);
            return LinkLost("transport error");
        }
        pendingBytes_ += frame.size();
        Enqueue(Outgoing{std::move(frame), /*emit=*/false, {}});
    }

    // The frame's bytes are already counted in pendingBytes_, and an emit in pendingEmits_.
    void Enqueue(Outgoing write) {
        // Reached when the link went down before the frame could be queued. Its bytes are given
        // back and an emit is reported as not written.
        if (state_ != State::Open && state_ != State::Connected) {
            pendingBytes_ -= write.frame.size();
            return Settle(write, /*written=*/false);
        }
        queuedBytes_ += write.frame.size();
        writes_.push_back(std::move(write));
        // While a write is outstanding its completion picks up the next frame, so frames go out
        // one at a time in the order they were queued.
        if (!writing_) WriteNext();
    }

    void WriteNext() {
        if (writes_.empty()) {
            writing_ = false;
            return;
        }
        writing_ = true;
        // The frame leaves the queue and is shared with the completion, so its buffer stays valid
        // even if DropTransport clears writes_ during the write.
        auto write = std::make_shared<Outgoing>(std::move(writes_.front()));
        writes_.pop_front();
        queuedBytes_ -= write->frame.size();
        // Both counters drop when the write begins, not when it ends, so the limits cover frames
        // still waiting and leave out the one in flight.
        pendingBytes_ -= write->frame.size();
        const std::uint64_t generation = generation_;
        auto transport = transport_;
        transport->Write(asio::buffer(write->frame), [self = shared_from_this(), transport, write,
                                                      generation](error_code ec, std::size_t) {
            // Written or lost with a dropped link, either way no longer waiting.
            self->Settle(*write, /*written=*/!ec);
            if (generation != self->generation_) return;
            if (ec) {
                // No write is outstanding any more, and it was this completion's task to say so
                // before the link is torn down.
                self->writing_ = false;
                spdlog::info("[net] write: {}", ec.message());
                return self->LinkLost("transport error");
            }
            self->WriteNext();
        });
    }

    // Declared first: everything below uses it and must go before it does.
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    SocketIoOptions options_;
    BackoffSettings backoff_;
    std::optional<ServerUrl> url_;
    std::string urlError_;
    std::shared_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<TransportFactory> transports_;
    asio::steady_timer connectTimer_;
    asio::steady_timer pingTimer_;
    asio::steady_timer reconnectTimer_;
    std::shared_ptr<Transport> transport_;

    // Network thread only.
    State state_ = State::Idle;
    bool skipReconnect_ = false;
    // True from scheduling a retry until that attempt succeeds, fails or is called off. It tells
    // OnOpenPacket whether to report Reconnect.
    bool reconnecting_ = false;
    bool shuttingDown_ = false;
    std::uint64_t attempts_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t pingToken_ = 0;
    OpenPacket session_;
    std::deque<Outgoing> writes_;
    // The part of pendingBytes_ that sits in writes_; the remainder belongs to emits posted but
    // not yet queued.
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    std::string message_;
    bool discarding_ = false;
    std::size_t discardedBytes_ = 0;
    std::mt19937_64 rng_;

    // Shared with the caller's threads.
    std::atomic<bool> connected_{false};
    std::atomic<std::size_t> maxPayload_{0};  // set with every attempt
    std::atomic<std::size_t> pendingBytes_{0};
    std::atomic<std::size_t> pendingEmits_{0};
    // Guards id_ and query_. It is held just long enough to copy or assign them and not while user
    // code runs.
    mutable std::mutex mutex_;
    std::string id_;
    QueryParameters query_;
};

}  // namespace detail

SocketIoClient::SocketIoClient(std::string url, SocketIoOptions options, PostFunction post)
    : dispatcher_(std::make_shared<detail::Dispatcher>(std::move(post))),
      core_(std::make_shared<detail::Core>(std::move(url), std::move(options), dispatcher_)) {
    loop_ = std::make_unique<detail::NetworkLoop>(core_->Context(), core_, [core = core_.get()] { core->Run(); });
}

SocketIoClient::~SocketIoClient() {
    dispatcher_->Kill();
    core_->Shutdown();
    loop_.reset();
}

void SocketIoClient::On(std::string event, SocketIoHandler handler) {
    dispatcher_->Add(std::move(event), std::move(handler));
}
void SocketIoClient::On(ClientEvent event, SocketIoHandler handler) { dispatcher_->Add(event, std::move(handler)); }
void SocketIoClient::Open() { core_->Open(); }
void SocketIoClient::Close() { core_->Close(); }
bool SocketIoClient::Emit(std::string_view event, const nlohmann::json& argument, EmitDone done) {
    // The argument is wrapped whatever its type: [1,2] reaches the server's handler as one array,
    // whereas EmitArgs spreads it into two arguments.
    return core_->Emit(event, nlohmann::json::array({argument}), std::move(done));
}
bool SocketIoClient::EmitArgs(std::string_view event, const nlohmann::json& arguments, EmitDone done) {
    // A value that is not an array is taken as the sole argument, so 5 is sent the same way as
    // [5].
    return core_->Emit(event, arguments.is_array() ? arguments : nlohmann::json::array({arguments}), std::move(done));
}
bool SocketIoClient::EmitOrdered(std::string_view event, const nlohmann::ordered_json& arguments, EmitDone done) {
    // Passed on without conversion to plain json, which would sort the object keys and lose the
    // order the caller chose. Unlike EmitArgs, it does not wrap a value that is not an array.
    return core_->Emit(event, arguments, std::move(done));
}
std::size_t SocketIoClient::PendingEmits() const { return core_->PendingEmits(); }
bool SocketIoClient::IsConnected() const { return core_->IsConnected(); }
std::string SocketIoClient::Id() const { return core_->Id(); }
void SocketIoClient::SetQuery(QueryParameters query) { core_->SetQuery(std::move(query)); }
QueryParameters SocketIoClient::Query() const { return core_->Query(); }

}  // namespace platform::net
