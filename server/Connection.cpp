#include "server/Connection.h"

#include <deque>
#include <optional>
#include <random>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/net/SocketIoProtocol.h"
#include "server/LogKinds.h"
#include "server/Log.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

std::string RandomId() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string id(20, ' ');
    for (char& c : id) c = kAlphabet[random() % 64];
    return id;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

struct Handshake {
    std::string path;
    std::map<std::string, std::string> query;
};

Handshake ParseTarget(std::string_view target) {
    Handshake handshake;
    const auto mark = target.find('?');
    handshake.path = std::string(target.substr(0, mark));
    if (mark == std::string_view::npos) return handshake;
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        const std::string name = PercentDecode(pair.substr(0, eq));
        if (!name.empty()) handshake.query[name] = eq == std::string_view::npos ? "" : PercentDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return handshake;
}

// What the device is known by while its session has not told the server yet, and afterwards.
struct SessionState {
    std::atomic<std::int64_t> code{-1};
};

template <class Next>
class Connection final : public PushTarget, public std::enable_shared_from_this<Connection<Next>> {
public:
    template <class... Args>
    explicit Connection(Hub& hub, Args&&... args)
        : hub_(hub), ws_(std::forward<Args>(args)...), pingTimer_(hub.io()), connectTimer_(hub.io()),
          shutdownTimer_(hub.io()), engineSid_(RandomId()), state_(std::make_shared<SessionState>()) {
        const Limits& limits = hub_.config().limits;
        tokens_ = limits.burst;
        refilledAt_ = std::chrono::steady_clock::now();
    }

    void Run() {
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
        if constexpr (kSecure) {
            ws_.next_layer().async_handshake(asio::ssl::stream_base::server,
                                             [self = this->shared_from_this()](beast::error_code error) {
                                                 if (error) return self->hub_.Refuse("tls_handshake");
                                                 self->ReadRequest();
                                             });
        } else {
            ReadRequest();
        }
    }

    void PushSettings() override {
        if (!sessionStarted_ || closing_) return;
        const std::int64_t now = NowMs();
        Send(platform::net::EncodeEvent("sc_client_config", nlohmann::ordered_json::array({ClientConfigMessage(hub_.switches(), now)})));
        Send(platform::net::EncodeEvent("sc_remote_config", nlohmann::ordered_json::array({RemoteConfigMessage(hub_.remoteConfig(), now)})));
    }

    // The server is stopping: what was read is stored and answered, then the socket is closed.
    void Shutdown() override {
        shuttingDown_ = true;
        shutdownTimer_.expires_after(std::chrono::seconds(5));
        shutdownTimer_.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (!error) self->Abort();
        });
        FinishShutdown();
    }

private:
    static constexpr bool kSecure = !std::is_same_v<Next, beast::tcp_stream>;

    void ReadRequest() {
        parser_.emplace();
        parser_->header_limit(8 * 1024);
        parser_->body_limit(0);
        http::async_read(ws_.next_layer(), buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->hub_.Refuse("bad_handshake");
                             self->OnRequest();
                         });
    }

    void OnRequest() {
        const auto& request = parser_->get();
        const Handshake handshake = ParseTarget(std::string_view(request.target().data(), request.target().size()));
        std::optional<std::pair<int, std::string>> refusal;
        if (handshake.path != "/publish/") refusal = {404, R"({"code":0,"message":"Transport unknown"})"};
        else if (!handshake.query.contains("EIO") || handshake.query.at("EIO") != "4")
            refusal = {400, R"({"code":5,"message":"Unsupported protocol version"})"};
        else if (!handshake.query.contains("transport") || handshake.query.at("transport") != "websocket" ||
                 !websocket::is_upgrade(request))
            refusal = {400, R"({"code":0,"message":"Transport unknown"})"};
        if (refusal) {
            hub_.Refuse("bad_handshake");
            auto response = std::make_shared<http::response<http::string_body>>(
                static_cast<http::status>(refusal->first), request.version());
            response->set(http::field::content_type, "application/json");
            response->keep_alive(false);
            response->body() = refusal->second;
            response->prepare_payload();
            http::async_write(ws_.next_layer(), *response,
                              [self = this->shared_from_this(), response](beast::error_code, std::size_t) {
                                  beast::error_code ignored;
                                  beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
                              });
            return;
        }
        json query = json::object();
        for (const auto& [name, value] : handshake.query)
            if (name != "EIO" && name != "transport") query[name] = value;
        query_ = query.dump();
        if (auto code = handshake.query.find("code"); code != handshake.query.end()) {
            try { queryCode_ = std::stoll(code->second); } catch (...) {}
        }

        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(10);
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        ws_.read_message_max(hub_.config().limits.maxFrameBytes);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, "arrowfall-server");
        }));
        ws_.async_accept(request, [self = this->shared_from_this()](beast::error_code error) {
            if (error) return self->hub_.Refuse("bad_handshake");
            self->OnOpen();
        });
    }

    void OnOpen() {
        hubId_ = hub_.Add(this);
        added_ = true;
        connectedAt_ = NowMs();
        const OperatorConfig& config = hub_.config();
        Send("0" + json{{"sid", engineSid_},
                        {"upgrades", json::array()},
                        {"pingInterval", config.pingInterval.count()},
                        {"pingTimeout", config.pingTimeout.count()},
                        {"maxPayload", config.limits.maxFrameBytes}}
                       .dump());
        connectTimer_.expires_after(config.connectTimeout);
        connectTimer_.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (error || self->connected_) return;
            self->hub_.Refuse("connect_timeout");
            self->Abort();
        });
        SchedulePing();
        Read();
    }

    void SchedulePing() {
        pingTimer_.expires_after(hub_.config().pingInterval);
        pingTimer_.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (error || self->closing_) return;
            self->awaitingPong_ = true;
            self->Send("2");
            self->pingTimer_.expires_after(self->hub_.config().pingTimeout);
            self->pingTimer_.async_wait([self](beast::error_code error) {
                if (error || self->closing_) return;
                if (self->awaitingPong_) {
                    self->hub_.Refuse("ping_timeout");
                    return self->Abort();
                }
                self->SchedulePing();
            });
        });
    }

    void Read() {
        if (reading_ || closing_ || paused_) return;
        reading_ = true;
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            self->reading_ = false;
            if (error) {
                if (error == websocket::error::message_too_big) self->hub_.Refuse("oversized");
                return self->End();
            }
            if (!self->ws_.got_text()) {
                self->hub_.Refuse("binary");
            } else {
                const std::string frame = beast::buffers_to_string(self->buffer_.data());
                self->buffer_.consume(self->buffer_.size());
                self->OnFrame(frame);
            }
            self->buffer_.consume(self->buffer_.size());
            if (self->inFlight_ >= self->hub_.config().limits.maxInFlight) self->paused_ = true;
            self->Read();
        });
    }

    void OnFrame(std::string_view frame) {
        if (frame.empty()) return hub_.Refuse("malformed");
        switch (frame[0]) {
            case '3': awaitingPong_ = false; return;
            case '6': return;
            case '1': return Close();
            case '2': hub_.Refuse("heartbeat_direction"); return Close();
            case '4': return OnMessage(frame.substr(1));
            default: return hub_.Refuse("malformed");
        }
    }

    // A token bucket, and a second one for what it refused: a peer that keeps sending at a
    // multiple of the rate is closed rather than refused message by message for ever.
    bool Admit() {
        const Limits& limits = hub_.config().limits;
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - refilledAt_).count();
        refilledAt_ = now;
        tokens_ = std::min(limits.burst, tokens_ + seconds * limits.messagesPerSecond);
        refused_ = std::max(0.0, refused_ - seconds * limits.messagesPerSecond);
        if (tokens_ >= 1) {
            tokens_ -= 1;
            return true;
        }
        hub_.Refuse("rate");
        if (++refused_ > 2 * limits.burst) {
            hub_.Refuse("flood");
            Abort();
        }
        return false;
    }

    void OnMessage(std::string_view data) {
        if (!Admit()) return;
        std::string error;
        auto packet = platform::net::DecodeSocketPacket(data, &error);
        if (!packet) return hub_.Refuse(data.size() > 1 && (data[0] == '5' || data[0] == '6') ? "binary" : "malformed");
        using Type = platform::net::SocketPacketType;
        switch (packet->type) {
            case Type::Connect:
                if (packet->nsp != "/") {
                    hub_.Refuse("namespace");
                    return Send("44" + packet->nsp + "," + json{{"message", "Invalid namespace"}}.dump());
                }
                if (connected_) return;
                connected_ = true;
                connectTimer_.cancel();
                socketSid_ = RandomId();
                return Send("40" + json{{"sid", socketSid_}}.dump());
            case Type::Disconnect: return Close();
            case Type::Event: break;
            default: return hub_.Refuse("malformed");
        }
        if (!connected_ || packet->nsp != "/") return hub_.Refuse("not_connected");
        auto event = platform::net::ParseEvent(*packet, &error);
        if (!event) return hub_.Refuse("malformed");
        if (event->args.size() != 1) return hub_.Refuse("invalid_message");
        if (event->name == "cs_init_session") return OnInitSession(event->args[0], packet->ackId);
        const LogKind* kind = FindLogKind(event->name);
        if (!kind) return hub_.Refuse("unknown_event");
        OnLog(*kind, event->args[0], packet->ackId);
    }

    void OnInitSession(const json& argument, std::optional<std::uint64_t> ack) {
        std::string error;
        auto message = ReadInitSession(argument, &error);
        if (!message) return hub_.Refuse("invalid_message");
        SessionRow row;
        row.sessionId = socketSid_;
        row.deviceId = message->deviceId;
        row.connectedAt = connectedAt_;
        row.initAt = NowMs();
        row.node = hub_.node();
        row.query = query_;
        row.init = message->ToJson().dump();
        const std::int64_t claimed = message->code;
        ++inFlight_;
        hub_.store().Submit(
            [row = std::move(row), claimed, state = state_](Store& store) mutable {
                row.deviceCode = store.AccountFor(row.deviceId, claimed, row.initAt);
                state->code = row.deviceCode;
                store.SaveSession(row);
            },
            [self = this->shared_from_this(), ack](bool stored) {
                self->Settled();
                if (!stored) return self->hub_.Refuse("store_failed");
                ++self->hub_.counters().messages["cs_init_session"];
                if (self->closing_) return;
                const std::int64_t now = NowMs();
                auto reply = SuccessReply<BrambleSDK::SCInitSession>(now);
                reply.code = static_cast<int>(self->state_->code.load());
                if (!self->sessionStarted_) ++self->hub_.counters().sessionsStarted;
                self->sessionStarted_ = true;
                self->Send(platform::net::EncodeEvent("sc_init_session", nlohmann::ordered_json::array({reply.ToJson()})));
                self->PushSettings();
                self->Acknowledge(ack);
            });
    }

    void OnLog(const LogKind& kind, const json& argument, std::optional<std::uint64_t> ack) {
        std::string error;
        auto values = kind.read(argument, &error);
        if (!values) return hub_.Refuse("invalid_message");
        LogRow row;
        row.table = kind.table;
        row.columns = &kind.columns;
        row.receivedAt = NowMs();
        row.sessionId = socketSid_;
        row.values = std::move(*values);
        ++inFlight_;
        std::optional<json> replyArgument;
        if (!kind.reply.empty()) replyArgument = argument;
        hub_.store().Submit(
            [row = std::move(row), state = state_, queryCode = queryCode_](Store& store) mutable {
                // Before its session started a device is known by the code it says it has.
                const std::int64_t code = state->code.load();
                row.deviceCode = code >= 0 ? code : queryCode;
                store.InsertLog(row);
            },
            [self = this->shared_from_this(), &kind, ack, replyArgument = std::move(replyArgument)](bool stored) {
                self->Settled();
                if (!stored) return self->hub_.Refuse("store_failed");
                ++self->hub_.counters().messages[std::string(kind.event)];
                if (self->closing_) return;
                if (replyArgument)
                    self->Send(platform::net::EncodeEvent(kind.reply, nlohmann::ordered_json::array({kind.makeReply(*replyArgument, NowMs())})));
                self->Acknowledge(ack);
            });
    }

    void Acknowledge(std::optional<std::uint64_t> ack) {
        if (ack) Send("43" + std::to_string(*ack) + "[]");
    }

    void Settled() {
        --inFlight_;
        if (paused_ && inFlight_ <= hub_.config().limits.maxInFlight / 2) {
            paused_ = false;
            Read();
        }
        FinishShutdown();
    }

    void Send(std::string frame) {
        if (closing_ || ended_) return;
        if (outboxBytes_ + frame.size() > hub_.config().limits.maxQueuedBytes) {
            hub_.Refuse("slow_reader");
            return Abort();
        }
        outboxBytes_ += frame.size();
        outbox_.push_back(std::move(frame));
        if (!writing_) Write();
    }

    void Write() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(outbox_.front()), [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            self->outboxBytes_ -= self->outbox_.front().size();
            self->outbox_.pop_front();
            if (error) {
                self->writing_ = false;
                return self->End();
            }
            if (!self->outbox_.empty()) return self->Write();
            self->writing_ = false;
            if (self->closeWhenWritten_) return self->Close();
            self->FinishShutdown();
        });
    }

    void FinishShutdown() {
        if (shuttingDown_ && inFlight_ == 0 && !writing_) Close();
    }

    void Close() {
        if (ended_ || closeStarted_) return;
        if (writing_) {
            closeWhenWritten_ = true;
            return;
        }
        closing_ = true;
        closeStarted_ = true;
        pingTimer_.cancel();
        ws_.async_close(shuttingDown_ ? websocket::close_code::going_away : websocket::close_code::normal,
                        [self = this->shared_from_this()](beast::error_code) { self->End(); });
    }

    void Abort() {
        closing_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        End();
    }

    void End() {
        if (ended_) return;
        ended_ = true;
        closing_ = true;
        pingTimer_.cancel();
        connectTimer_.cancel();
        shutdownTimer_.cancel();
        if (added_) hub_.Remove(hubId_);
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    Hub& hub_;
    websocket::stream<Next> ws_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    asio::steady_timer pingTimer_, connectTimer_, shutdownTimer_;
    std::string engineSid_, socketSid_;
    std::shared_ptr<SessionState> state_;
    std::string query_ = "{}";
    std::int64_t queryCode_ = -1;
    std::int64_t connectedAt_ = 0;
    std::uint64_t hubId_ = 0;
    std::deque<std::string> outbox_;
    std::size_t outboxBytes_ = 0;
    std::size_t inFlight_ = 0;
    double tokens_ = 0, refused_ = 0;
    std::chrono::steady_clock::time_point refilledAt_;
    bool added_ = false, connected_ = false, sessionStarted_ = false, awaitingPong_ = false;
    bool reading_ = false, writing_ = false, paused_ = false;
    bool closing_ = false, closeStarted_ = false, closeWhenWritten_ = false, ended_ = false, shuttingDown_ = false;
};

}  // namespace

void StartConnection(Hub& hub, tcp::socket socket, asio::ssl::context* tls) {
    if (tls) {
        std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(hub, std::move(socket), *tls)->Run();
    } else {
        std::make_shared<Connection<beast::tcp_stream>>(hub, std::move(socket))->Run();
    }
}

}  // namespace server
