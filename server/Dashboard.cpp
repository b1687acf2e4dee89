/*
 * Serves the operator's HTTP port: health, metrics, the report, the settings and the page's files.
 * Accept starts an HttpSession for a new socket and arms itself again. The session reads a
 * request, hands it to Route, writes the response that Route passes to its callback, then reads
 * again if the connection is kept alive. Answers that need the store are made in the completion of
 * a submitted job, so a reply can come after Route has returned. The pending accept and the
 * sessions share one State, which outlives the Dashboard while they hold it; the Hub is only
 * referenced and must outlive them all.
 */
#include "server/Dashboard.h"

#include <fstream>
#include <sstream>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/crypto.h>

#include "server/Log.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using nlohmann::json;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Reply = std::function<void(Response)>;

// Held by shared_ptr because handlers still pending after the Dashboard is destroyed use it. The
// hub and the TLS context are not owned here; a null tls means plain HTTP.
struct Dashboard::State {
    Hub& hub;
    tcp::acceptor acceptor;
    asio::ssl::context* tls;
    std::filesystem::path files;
};

namespace {

Response Make(const Request& request, http::status status, std::string body, std::string_view type) {
    Response response{status, request.version()};
    response.set(http::field::content_type, beast::string_view(type.data(), type.size()));
    response.set(http::field::cache_control, "no-store");
    // The session reads this flag back from the response after the write to choose between another
    // read and closing.
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    // Sets Content-Length from the body, so it must come after the body is in place.
    response.prepare_payload();
    return response;
}

Response MakeJson(const Request& request, http::status status, const json& body) {
    return Make(request, status, body.dump(), "application/json");
}

// Goes by the extension's exact spelling: "app.js" is text/javascript, while "APP.JS" falls
// through to octet-stream.
std::string_view ContentType(const std::filesystem::path& file) {
    const auto extension = file.extension().string();
    if (extension == ".html") return "text/html; charset=utf-8";
    if (extension == ".js") return "text/javascript; charset=utf-8";
    if (extension == ".css") return "text/css; charset=utf-8";
    return "application/octet-stream";
}

// Compared in constant time, so the token cannot be found a character at a time.
bool Authorized(const Dashboard::State& state, const Request& request) {
    const std::string& token = state.hub.config().operatorToken;
    const auto header = request.find(http::field::authorization);
    // With no token configured the expected value would be a bare "Bearer " prefix, so an empty
    // token refuses everyone instead of being compared.
    if (token.empty() || header == request.end()) return false;
    const std::string expected = "Bearer " + token;
    const std::string_view given(header->value().data(), header->value().size());
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must be found
    // equal first. The "Bearer " prefix is compared too, letter case included.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// Uses the same two member names that PUT /api/settings accepts.
json SettingsJson(Hub& hub) {
    return {{"switches", SwitchesToJson(hub.switches())}, {"remoteConfig", hub.remoteConfig()}};
}

// Each branch answers through reply, either at once or from a store completion. Those completions
// capture request and reply by value, since they run after this call may have returned. The order
// matters: the fixed paths and "/api/" are settled before a name is looked up among the page's
// files.
void Route(const std::shared_ptr<Dashboard::State>& state, const Request& request, Reply reply) {
    Hub& hub = state->hub;
    std::string target(request.target().data(), request.target().size());
    // Drops the query: "/metrics?x=1" becomes "/metrics". Without a '?' find gives npos and the
    // whole target stays. Nothing is percent-decoded.
    target = target.substr(0, target.find('?'));
    const bool get = request.method() == http::verb::get || request.method() == http::verb::head;

    if (target == "/healthz" && get) {
        // The value read is thrown away; only whether the job succeeded decides between 200 and
        // 503.
        hub.store().Submit([](Store& store) { store.Setting("switches"); },
                           [request, reply](bool stored) {
                               reply(MakeJson(request, stored ? http::status::ok : http::status::service_unavailable,
                                              {{"status", stored ? "ok" : "store unavailable"}}));
                           });
        return;
    }
    if (target == "/metrics" && get)
        return reply(Make(request, http::status::ok, MetricsText(hub), "text/plain; version=0.0.4"));

    // rfind from position 0 can only match at the start, so this is a prefix test. Whatever is
    // under "/api/" is answered inside this block and never reaches the file lookup.
    if (target.rfind("/api/", 0) == 0) {
        // Answered with 403 and not 401, because no token the caller could send would be accepted.
        if (hub.config().operatorToken.empty())
            return reply(MakeJson(request, http::status::forbidden, {{"error", "no operatorToken is configured"}}));
        if (!Authorized(*state, request)) {
            auto response = MakeJson(request, http::status::unauthorized, {{"error", "operator token required"}});
            response.set(http::field::www_authenticate, "Bearer");
            return reply(std::move(response));
        }
        if (target == "/api/report" && get) {
            // Shared by the job, which fills it, and the completion, which reads it, so it lives
            // until both are done. The job touches only the store and this object; settings and
            // counters are added in the completion.
            auto report = std::make_shared<json>();
            hub.store().Submit([report](Store& store) { *report = store.Report(); },
                               [&hub, request, reply, report](bool stored) {
                                   if (!stored)
                                       return reply(MakeJson(request, http::status::service_unavailable,
                                                             {{"error", "store unavailable"}}));
                                   (*report)["settings"] = SettingsJson(hub);
                                   (*report)["live"] = {{"connections", hub.counters().connections},
                                                        {"messages", hub.counters().messages},
                                                        {"refusals", hub.counters().refusals},
                                                        {"node", hub.node()}};
                                   reply(MakeJson(request, http::status::ok, *report));
                               });
            return;
        }
        if (target == "/api/settings" && request.method() == http::verb::put) {
            // A member missing from the body stays nullopt, and ChangeSettings then keeps the
            // current value: a body with only "switches" leaves the remote config as it is.
            std::optional<Switches> switches;
            std::optional<json> remote;
            try {
                // The whole body is checked before anything is submitted, so a bad second member
                // cannot leave the first one stored. Whatever throws in this block becomes a 400
                // with the exception's text.
                const json body = json::parse(request.body());
                if (!body.is_object()) throw std::runtime_error("the body must be a JSON object");
                for (const auto& [name, value] : body.items())
                    if (name != "switches" && name != "remoteConfig") throw std::runtime_error("unknown member " + name);
                if (body.contains("switches")) switches = SwitchesFromJson(body["switches"]);
                if (body.contains("remoteConfig")) {
                    // Called only for its check: the decoded result is dropped and the JSON is
                    // stored as it was sent.
                    DecodeRemoteConfig(body["remoteConfig"]);
                    remote = body["remoteConfig"];
                }
            } catch (const std::exception& e) {
                return reply(MakeJson(request, http::status::bad_request, {{"error", e.what()}}));
            }
            // The hub takes the new settings before it runs this callback, so SettingsJson(hub)
            // here already shows them.
            hub.ChangeSettings(switches, remote, [&hub, request, reply](bool stored) {
                if (!stored) return reply(MakeJson(request, http::status::service_unavailable, {{"error", "store unavailable"}}));
                Log(spdlog::level::info, "settings_set_by_operator", SettingsJson(hub));
                reply(MakeJson(request, http::status::ok, SettingsJson(hub)));
            });
            return;
        }
        return reply(MakeJson(request, http::status::not_found, {{"error", "no such call"}}));
    }

    if (get) {
        // Only the page's own files: a plain name, no folders, nothing hidden.
        std::string name = target == "/" ? "index.html" : target.substr(1);
        const bool plain = !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
                           name[0] != '.';
        const auto file = state->files / name;
        std::ifstream in(file, std::ios::binary);
        // Opening a folder as a stream succeeds on some platforms, so the path must also be a
        // regular file. "a/b", "../a" and ".a" fail the plain test and end in the 404 below.
        if (plain && in && std::filesystem::is_regular_file(file)) {
            std::ostringstream body;
            body << in.rdbuf();
            auto response = Make(request, http::status::ok, body.str(), ContentType(file));
            // The page runs its own files only: no inline script, nothing from elsewhere.
            response.set("Content-Security-Policy", "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
            response.set(http::field::x_frame_options, "DENY");
            // Cleared after Make has set Content-Length, so a HEAD answer still tells the file's
            // size.
            if (request.method() == http::verb::head) response.body().clear();
            return reply(std::move(response));
        }
        return reply(Make(request, http::status::not_found, "not found\n", "text/plain"));
    }
    // Reached by methods other than GET and HEAD outside "/api/", for example a POST to
    // "/healthz".
    reply(MakeJson(request, http::status::method_not_allowed, {{"error", "method not allowed"}}));
}

// One client connection, over a plain or a TLS stream. Each pending operation holds a shared_ptr
// to the session, which is destroyed when the last handler lets go. Reads and writes take turns,
// so buffer_ and parser_ serve one operation at a time.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    // The arguments go straight to the stream: a socket for plain TCP, a socket and the TLS
    // context for ssl_stream.
    template <class... Args>
    HttpSession(std::shared_ptr<Dashboard::State> state, Args&&... args)
        : state_(std::move(state)), stream_(std::forward<Args>(args)...) {}

    // The session must already be owned by a shared_ptr, or shared_from_this throws; that is why
    // this is not done in the constructor.
    void Run() {
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
        // Decided at compile time because tcp_stream has no async_handshake. If the handshake
        // fails nothing more is started, and the session ends with its handler.
        if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
            stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code e) {
                if (!e) self->Read();
            });
        } else {
            Read();
        }
    }

private:
    void Read() {
        // A parser reads one message only, so each request gets a new one, while buffer_ stays
        // because it may already hold the start of the next request.
        parser_.emplace();
        // 65536 bytes. A larger body makes the read fail, and the connection closes without an
        // answer.
        parser_->body_limit(64 * 1024);
        // Restarted for each request. The deadline is not renewed before the write, so waiting for
        // a request, making its answer and sending it share these 30 seconds.
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->Close();
            // Shared, since Route takes a reference and the answer may come later; the reply
            // callback keeps the request alive until then.
            auto request = std::make_shared<Request>(self->parser_->release());
            Route(self->state_, *request, [self, request](Response response) {
                // async_write only refers to the message, so the completion handler holds it until
                // the write is done.
                auto shared = std::make_shared<Response>(std::move(response));
                http::async_write(self->stream_, *shared, [self, shared](beast::error_code error, std::size_t) {
                    if (error || !shared->keep_alive()) return self->Close();
                    self->Read();
                });
            });
        });
    }

    // Shuts down the TCP layer for both kinds of stream. The error is ignored because the peer may
    // already be gone; the socket itself is released with the session.
    void Close() {
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    }

    std::shared_ptr<Dashboard::State> state_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

void Accept(const std::shared_ptr<Dashboard::State>& state) {
    state->acceptor.async_accept([state](beast::error_code error, tcp::socket socket) {
        // A closed acceptor ends the loop and lets go of the state. On other errors no session is
        // started and accepting goes on.
        if (error == asio::error::operation_aborted || !state->acceptor.is_open()) return;
        if (!error) {
            if (state->tls)
                std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(state, std::move(socket), *state->tls)->Run();
            else
                std::make_shared<HttpSession<beast::tcp_stream>>(state, std::move(socket))->Run();
        }
        Accept(state);
    });
}

// Prometheus expects these two lines ahead of the metric's samples.
void Line(std::ostringstream& out, std::string_view name, std::string_view type, std::string_view help) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

}  // namespace

std::string MetricsText(Hub& hub) {
    const Counters& counters = hub.counters();
    std::ostringstream out;
    Line(out, "arrowfall_connections", "gauge", "Client connections open now.");
    out << "arrowfall_connections " << counters.connections << '\n';
    Line(out, "arrowfall_connections_total", "counter", "Client connections opened.");
    out << "arrowfall_connections_total " << counters.connectionsTotal << '\n';
    Line(out, "arrowfall_sessions_started_total", "counter", "Sessions started by cs_init_session.");
    out << "arrowfall_sessions_started_total " << counters.sessionsStarted << '\n';
    Line(out, "arrowfall_messages_total", "counter", "Client messages stored, by kind.");
    for (const auto& [kind, count] : counters.messages) out << "arrowfall_messages_total{kind=\"" << kind << "\"} " << count << '\n';
    Line(out, "arrowfall_refusals_total", "counter", "Messages and connections refused, by reason.");
    for (const auto& [reason, count] : counters.refusals)
        out << "arrowfall_refusals_total{reason=\"" << reason << "\"} " << count << '\n';
    const StoreTimings& timings = hub.store().timings();
    Line(out, "arrowfall_store_latency_milliseconds", "histogram", "From a store job's queueing to its commit.");
    // Prometheus buckets are cumulative while the stored counts are separate: counts of 3 and 2
    // with 1 above the last bound print as 3, 5 and, for +Inf, 6.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < std::size(StoreTimings::kBuckets); ++i) {
        cumulative += timings.counts[i].load();
        out << "arrowfall_store_latency_milliseconds_bucket{le=\"" << StoreTimings::kBuckets[i] << "\"} " << cumulative << '\n';
    }
    // counts has one slot more than kBuckets, for jobs slower than the last bound.
    cumulative += timings.counts[std::size(StoreTimings::kBuckets)].load();
    out << "arrowfall_store_latency_milliseconds_bucket{le=\"+Inf\"} " << cumulative << '\n';
    // Microseconds to milliseconds; the 1000.0 keeps the fraction, so 2500 prints as 2.5.
    out << "arrowfall_store_latency_milliseconds_sum " << timings.totalMicros.load() / 1000.0 << '\n';
    out << "arrowfall_store_latency_milliseconds_count " << timings.jobs.load() << '\n';
    Line(out, "arrowfall_store_queue", "gauge", "Store jobs waiting.");
    out << "arrowfall_store_queue " << timings.queued.load() << '\n';
    Line(out, "arrowfall_store_failures_total", "counter", "Store jobs that failed.");
    out << "arrowfall_store_failures_total " << timings.failures.load() << '\n';
    return out.str();
}

// These calls throw on failure, for example when the port is taken, so a constructed Dashboard is
// already listening. reuse_address has to be set before bind to have an effect.
Dashboard::Dashboard(Hub& hub, const tcp::endpoint& endpoint, asio::ssl::context* tls, std::filesystem::path files)
    : state_(std::make_shared<State>(State{hub, tcp::acceptor(hub.io()), tls, std::move(files)})) {
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(asio::socket_base::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    Accept(state_);
}

Dashboard::~Dashboard() { Stop(); }

// With port 0 in the endpoint this tells which port the system chose. It throws once the acceptor
// is closed, so ask before Stop.
unsigned short Dashboard::port() const { return state_->acceptor.local_endpoint().port(); }

// Cancels the pending accept but leaves open sessions to finish by themselves. A second call, as
// from the destructor, does nothing more, since the error is ignored.
void Dashboard::Stop() {
    beast::error_code ignored;
    state_->acceptor.close(ignored);
}

}  // namespace server
