// The client against the real Socket.IO server (tests/peers/server.js), started per test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/net/NetTestSupport.h"

namespace platform::net::testing {
namespace {

using nlohmann::json;

// Missing members read as empty strings, so a line without a name is no match rather than an
// exception.
bool IsEvent(const json& line, const std::string& name) {
    return line.value("type", "") == "event" && line.value("name", "") == name;
}

// PeerSettings with one thing changed (designated initialisers would warn about the rest).
template <class Change>
PeerSettings Peer(Change change) {
    PeerSettings settings;
    change(settings);
    return settings;
}

long MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// A TCP port on 127.0.0.1 with a listener that never answers (kernel accepts, nobody reads), or,
// after Close, with nothing at all.
class SilentPort {
public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The address has port 0, so the system picks a free one, which getsockname then reports.
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 16);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { Close(); }
    // The port number outlives the socket, so Url() still names it and connections there are
    // refused. A second call does nothing, which lets the destructor follow a test's own Close.
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/publish/"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Client events are posted to main, so the recorder fills while a test is inside RunUntil or
// RunFor. Between those calls its contents hold still and can be checked without a lock.
class NetClient : public ::testing::Test {
protected:
    // A second call replaces the client but keeps the recorder, so counts carry on from the
    // earlier client unless the test assigns a new recorder.
    void Make(const std::string& url, SocketIoOptions options = {}, const std::vector<std::string>& events = {}) {
        client = std::make_unique<SocketIoClient>(url, std::move(options), main.Poster());
        recorder.Attach(*client, events);
    }
    bool WaitCount(const std::string& name, std::size_t count, std::chrono::milliseconds timeout = 10s) {
        // The count covers everything recorded so far, not just what arrives during this call, so
        // it returns at once if the total has already been reached.
        return main.RunUntil([&] { return recorder.Count(name) >= count; }, timeout);
    }
    // nth counts from 0, and at() throws when there is no such event, so the disconnect has to be
    // waited for first.
    std::string Reason(std::size_t nth = 0) { return recorder.Named("disconnect").at(nth).args.at(0).get<std::string>(); }

    // The queue and recorder are declared before the client and so destroyed after it, because the
    // client holds a poster and handlers that point into them.
    MainQueue main;
    Recorder recorder;
    std::unique_ptr<SocketIoClient> client;
};

TEST_F(NetClient, HandshakeCarriesTheProtocolThenTheExtraParametersOnThePublishPath) {
    PeerServer peer;
    SocketIoOptions options;
    options.query = {{"version", "1.2.0"}, {"platform", "android"}, {"timezone", "-3"},
                     {"language", "Português"}, {"code", "-1"}, {"odd key&", "a=b c"}};
    Make(peer.Url(), options);
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));

    const auto connection = peer.WaitForType("connection");
    ASSERT_TRUE(connection);
    // Compared as text to pin both order and escaping: the protocol's own parameters lead and the
    // rest follow as listed. Escapes are per UTF-8 byte, so ê becomes %C3%AA, and a space becomes
    // %20, not a plus sign.
    EXPECT_EQ((*connection)["url"],
              "/publish/?EIO=4&transport=websocket&version=1.2.0&platform=android&timezone=-3"
              "&language=Portugu%C3%AAs&code=-1&odd%20key%26=a%3Db%20c");
    const json& query = (*connection)["query"];
    EXPECT_EQ(query["EIO"], "4");
    EXPECT_EQ(query["transport"], "websocket");
    EXPECT_EQ(query["language"], "Português");
    EXPECT_EQ(query["odd key&"], "a=b c");
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->Id(), (*connection)["id"]);

    // Close says goodbye, and the client stays away until opened again.
    client->Close();
    ASSERT_TRUE(WaitCount("disconnect", 1));
    EXPECT_EQ(Reason(), "io client disconnect");
    EXPECT_FALSE(client->IsConnected());
    const auto gone = peer.WaitForType("disconnect");
    ASSERT_TRUE(gone);
    // This reason shows that the client sent a disconnect packet; a link that was simply dropped
    // would be reported as a transport close.
    EXPECT_EQ((*gone)["reason"], "client namespace disconnect");
    // The first backoff is at most 1500 ms, so 1700 ms without an attempt shows that none was
    // scheduled.
    main.RunFor(1700ms);  // longer than the longest first backoff
    EXPECT_EQ(recorder.Count("reconnect_attempt"), 0u);
    EXPECT_EQ(peer.Lines("connection").size(), 1u);

    client->Open();
    ASSERT_TRUE(WaitCount("connect", 2));
    // The index starts at 0, so 1 asks for the second connection.
    EXPECT_TRUE(peer.WaitForType("connection", 1));
}

TEST_F(NetClient, EmittedEventsArriveWithTheirJsonAndRefusedOnesNever) {
    PeerServer peer;
    Make(peer.Url());
    const json log = {{"level", 12},        {"difficulty", 2},          {"duration", 93.5},
                      {"status", "WIN"},    {"where", "Été ✓ \"q\""}, {"clientTime", 1734912000123},
                      {"nested", {{"list", {1, 2, 3}}, {"none", nullptr}}}};
    // Emits before the connection are refused, not queued: the exact count of three events below
    // would expose a late delivery.
    EXPECT_FALSE(client->Emit("early", log)) << "not connected yet";
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));

    EXPECT_TRUE(client->Emit("cs_level_log", log));
    EXPECT_TRUE(client->EmitArgs("two_args", json::array({1, "b"})));
    EXPECT_FALSE(client->Emit("disconnect", log)) << "reserved name";
    EXPECT_FALSE(client->Emit("bad_text", std::string("\xff\xfe"))) << "not UTF-8";
    // Sent last as a marker. Events arrive in order, so once the peer reports this one, whatever
    // was sent before it has been reported too.
    EXPECT_TRUE(client->EmitArgs("no_args", json::array()));

    ASSERT_TRUE(peer.WaitFor([](const json& line) { return IsEvent(line, "no_args"); }));
    const auto events = peer.Lines("event");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["name"], "cs_level_log");
    // Emit wraps its value as the single argument, while EmitArgs takes the array itself as the
    // argument list.
    EXPECT_EQ(events[0]["args"], json::array({log}));
    EXPECT_EQ(events[1]["name"], "two_args");
    EXPECT_EQ(events[1]["args"], json::array({1, "b"}));
    EXPECT_EQ(events[2]["args"], json::array());
}

TEST_F(NetClient, OrderedArgumentsReachTheServerWithTheirMembersInInsertionOrder) {
    PeerServer peer;
    Make(peer.Url());
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));

    using ordered = nlohmann::ordered_json;
    // Plain nlohmann::json sorts members by key, which would hide a lost order; ordered_json keeps
    // them as inserted.
    ordered log = ordered::object();
    log["level"] = 3;
    log["difficulty"] = "normal";
    log["where"] = "Été";
    // The keys run against the alphabet at both depths, so sorting at either one would change the
    // raw text.
    log["nested"] = {{"z", 1}, {"a", {{"y", nullptr}, {"b", true}}}};
    log["clientTime"] = 1734912000123;
    EXPECT_TRUE(client->Emit("cs_level_log", log));
    EXPECT_TRUE(client->EmitArgs("two_args", ordered::array({log["nested"], "b"})));
    EXPECT_TRUE(client->EmitArgs("one_object", log["nested"])) << "a lone value is one argument";
    EXPECT_FALSE(client->Emit("bad_text", ordered(std::string("\xff\xfe")))) << "not UTF-8";
    EXPECT_FALSE(client->Emit("disconnect", log)) << "reserved name";

    // The last accepted emit serves as the marker: when it is reported, the two before it have
    // been as well.
    ASSERT_TRUE(peer.WaitFor([](const json& line) { return IsEvent(line, "one_object"); }));
    const auto events = peer.Lines("event");
    ASSERT_EQ(events.size(), 3u);
    // Checked on the raw text because parsing into json would discard the order. The leading 2 is
    // the Socket.IO event type; the Engine.IO message type 4 before it has already been taken off.
    EXPECT_EQ(events[0]["raw"],
              R"(2["cs_level_log",{"level":3,"difficulty":"normal","where":"Été",)"
              R"("nested":{"z":1,"a":{"y":null,"b":true}},"clientTime":1734912000123}])");
    EXPECT_EQ(events[1]["raw"], R"(2["two_args",{"z":1,"a":{"y":null,"b":true}},"b"])");
    EXPECT_EQ(events[2]["raw"], R"(2["one_object",{"z":1,"a":{"y":null,"b":true}}])");
}

// A client destroyed the moment nothing is pending must already have written every emit: a
// count that reached zero early would leave frames in the queue that the teardown drops.
TEST_F(NetClient, PendingEmitsFallToZeroOnlyOnceEveryEmitIsWrittenOrLostWithTheLink) {
    PeerServer peer;
    Make(peer.Url());
    EXPECT_FALSE(client->Emit("early", 1));
    EXPECT_EQ(client->PendingEmits(), 0u) << "a refused emit is not pending";
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));

    // Polled without sleeping, so the teardown follows the count's fall before the writes could
    // catch up on their own.
    auto waitForNone = [&] {
        const auto deadline = Clock::now() + 10s;
        while (client->PendingEmits() > 0 && Clock::now() < deadline) std::this_thread::yield();
        return client->PendingEmits() == 0;
    };
    const json payload = {{"text", std::string(2000, 'p')}};
    // With 2000 characters of text in each, 3000 emits come to about 6 MB, so a count that fell to
    // zero early would have frames to lose.
    constexpr int kEmits = 3000;
    for (int i = 0; i < kEmits; ++i) ASSERT_TRUE(client->EmitArgs("burst", json::array({i, payload})));
    ASSERT_TRUE(waitForNone());
    // Destroyed with no pause after the count reached zero; a delay here would let unwritten
    // frames go out and hide a wrong count.
    client.reset();
    // The peer reports the disconnect after the events that came before it on the link, so the
    // burst can be counted from here on.
    ASSERT_TRUE(peer.WaitForType("disconnect"));
    std::size_t seen = 0;
    for (const auto& line : peer.Lines("event")) seen += IsEvent(line, "burst");
    EXPECT_EQ(seen, static_cast<std::size_t>(kEmits));

    // Emits still queued when the link goes are lost with it and stop counting.
    Make(peer.Url());
    client->Open();
    // The recorder was not reset, so the first client's connect is still counted and this one
    // makes two.
    ASSERT_TRUE(WaitCount("connect", 2));
    for (int i = 0; i < kEmits; ++i) client->EmitArgs("dropped", json::array({i, payload}));
    client->Close();
    ASSERT_TRUE(WaitCount("disconnect", 1));
    // Close leaves frames that will not be written, so the count must drop them or this wait would
    // run its full 10 s.
    EXPECT_TRUE(waitForNone());
    EXPECT_FALSE(client->Emit("after", 1));
    EXPECT_EQ(client->PendingEmits(), 0u);
}

TEST_F(NetClient, ServerEventsReachTheirHandlersOnThePostingThread) {
    PeerServer peer;
    Make(peer.Url(), {}, {"sc_init_session"});
    int afterTheFailingOne = 0;
    // Registered ahead of the counting handler, so the exception is thrown before that handler's
    // turn.
    client->On("sc_client_config", [](const SocketIoEvent&) { throw std::runtime_error("bad data"); });
    client->On("sc_client_config", [&](const SocketIoEvent&) { ++afterTheFailingOne; });
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));

    // The event without a handler goes first and the recorded one last, so waiting for
    // sc_init_session also shows that the two before it were dealt with and did not stop delivery.
    peer.Command({{"cmd", "emit"}, {"name", "unhandled"}, {"args", json::array({1})}});
    peer.Command({{"cmd", "emit"}, {"name", "sc_client_config"}, {"args", json::array({json::object()})}});
    peer.Command({{"cmd", "emit"}, {"name", "sc_init_session"}, {"args", json::array({{{"code", 42}}, "extra"})}});
    ASSERT_TRUE(WaitCount("sc_init_session", 1));

    const auto got = recorder.Named("sc_init_session").at(0);
    EXPECT_EQ(got.args, json::array({{{"code", 42}}, "extra"}));
    EXPECT_EQ(got.raw, R"(2["sc_init_session",{"code":42},"extra"])");
    EXPECT_EQ(afterTheFailingOne, 1) << "a throwing handler must not stop the next one";
    for (const auto& event : recorder.All()) {
        // The test's own thread pumps the queue, so a handler called straight from the network
        // thread would show a different id.
        EXPECT_EQ(event.thread, std::this_thread::get_id()) << event.name;
    }
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(NetClient, ServerRestartedMidSessionIsReconnectedWithinTheBackoffAndTheNewQuery) {
    auto peer = std::make_unique<PeerServer>();
    const int port = peer->Port();
    // Guards query, which the provider copies while the connect handler and the test body change
    // it.
    std::mutex queryMutex;
    QueryParameters query = {{"version", "1.2.0"}, {"code", "-1"}};
    SocketIoOptions options;
    options.randomSeed = 7;
    options.queryProvider = [&] {
        std::lock_guard lock(queryMutex);
        return query;
    };
    Make(peer->Url(), options);
    // As the telemetry layer does: the next handshake names the session it continues.
    client->On(ClientEvent::Connect, [&](const SocketIoEvent&) {
        std::lock_guard lock(queryMutex);
        // The old entry is removed first, otherwise each reconnect would add another session
        // parameter to the handshake.
        std::erase_if(query, [](const auto& p) { return p.first == "session"; });
        query.emplace_back("session", client->Id());
    });
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));
    const std::string firstId = client->Id();

    peer->Kill();
    ASSERT_TRUE(WaitCount("disconnect", 1));
    EXPECT_EQ(Reason(), "transport close");
    EXPECT_FALSE(client->IsConnected());
    ASSERT_TRUE(WaitCount("reconnect_attempt", 1));
    // Waiting for this failure before starting the new peer makes sure at least one attempt finds
    // nothing listening.
    ASSERT_TRUE(WaitCount("error", 1)) << "the first attempt meets a closed port";
    {
        std::lock_guard lock(queryMutex);
        // Index 1 is still "code": the connect handler removes and appends only "session", which
        // leaves version at 0 and code at 1.
        query[1].second = "7";
    }
    // The new peer is constructed before the assignment destroys the old object. That works on the
    // same port because Kill has already ended the old process.
    peer = std::make_unique<PeerServer>(Peer([&](PeerSettings& s) { s.port = port; }));
    ASSERT_TRUE(WaitCount("reconnect", 1));
    ASSERT_TRUE(WaitCount("connect", 2));

    const auto attempts = recorder.Named("reconnect_attempt");
    const auto reconnecting = recorder.Named("reconnecting");
    ASSERT_GE(attempts.size(), 2u);
    ASSERT_EQ(reconnecting.size(), attempts.size());
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        EXPECT_EQ(attempts[i].args, json::array({i + 1}));
        EXPECT_EQ(reconnecting[i].args, json::array({i + 1}));
    }
    // The event carries the number of the attempt that succeeded, which is the last one and so
    // equals how many there were.
    EXPECT_EQ(recorder.Named("reconnect").at(0).args, json::array({attempts.size()}));

    // Each wait lies within its attempt's bounds (a small allowance below for the two events'
    // trips through the queue, a generous one above for a loaded machine).
    const long low[] = {500, 1000, 2000, 4000, 5000};
    // The bounds match a 1000 ms delay that doubles per attempt, varies by half either way and is
    // capped at 5000 ms. Attempt 3 has 4000 ms, so 2000 to 6000, cut to 5000; attempt 5 has 16000
    // ms, whose lower bound of 8000 is already over the cap.
    const long high[] = {1500, 3000, 5000, 5000, 5000};
    Clock::time_point previous = recorder.Named("disconnect").at(0).at;
    for (std::size_t i = 0; i < attempts.size() && i < std::size(low); ++i) {
        const long waited = MillisecondsBetween(previous, attempts[i].at);
        EXPECT_GE(waited, low[i] - 50) << "attempt " << i + 1;
        EXPECT_LE(waited, high[i] + 1500) << "attempt " << i + 1;
        // The next wait is measured from the start of this attempt. A closed loopback port refuses
        // almost at once, so the time spent failing adds little.
        previous = attempts[i].at;
    }

    const auto connection = peer->WaitForType("connection");
    ASSERT_TRUE(connection);
    EXPECT_EQ((*connection)["query"]["session"], firstId);
    EXPECT_EQ((*connection)["query"]["code"], "7");
    EXPECT_NE(client->Id(), firstId);
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(NetClient, AServerThatStopsPingingIsLostEvenWhileWeKeepEmitting) {
    PeerServer peer(Peer([](PeerSettings& s) {
        // With a ping every 400 ms, the calm 2000 ms below covers about five of them. Once they
        // stop, the client should give up about 800 ms after the last one, the interval plus the
        // timeout, well inside the 5 s allowed.
        s.pingInterval = 400;
        s.pingTimeout = 400;
    }));
    Make(peer.Url());
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));
    // Several heartbeats come and go: were they not answered, the server would drop us.
    main.RunFor(2000ms);
    ASSERT_EQ(recorder.Count("disconnect"), 0u);

    peer.Command({{"cmd", "stopPing"}});
    std::atomic<bool> stop{false};
    // Emits every 40 ms from a second thread, so outgoing traffic is constant while pings are
    // missing; if sending counted as a sign of life, the timeout would not come.
    std::thread noise([&] {
        while (!stop) {
            client->Emit("noise", 1);
            std::this_thread::sleep_for(40ms);
        }
    });
    // The result is kept and checked after the join. A failed ASSERT returns from the test at
    // once, and leaving with a joinable thread would terminate the program.
    const bool lost = WaitCount("disconnect", 1, 5s);
    stop = true;
    noise.join();
    ASSERT_TRUE(lost);
    EXPECT_EQ(Reason(), "ping timeout");
    EXPECT_FALSE(peer.Lines("event").empty()) << "the emits were flowing all along";
    const auto serverSide = peer.WaitForType("disconnect");
    ASSERT_TRUE(serverSide);
    EXPECT_EQ((*serverSide)["reason"], "transport close") << "the client, not the server, ended it";
    EXPECT_TRUE(WaitCount("reconnect", 1));
}

TEST_F(NetClient, MalformedAndOversizedPacketsAreDroppedAndTheSessionGoesOn) {
    PeerServer peer(Peer([](PeerSettings& s) { s.maxPayload = 1000; }));
    Make(peer.Url(), {}, {"x", "big", "ok"});
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));
    const std::string id = client->Id();

    // The frames share one session, so each must be dropped without harming the next. The deeply
    // nested one is 608 characters, under the 1000 limit, so its depth is what rules it out; the
    // one with 5000 letters is over the limit.
    const std::vector<std::string> frames = {
        "42[\"x\"",                                   // JSON cut short
        "42{\"x\":1}",                                // not an array
        "42[]", "42[1,2]", "42\"x\"",                 // no event name
        "4", "", "9junk", "7",                        // empty, unknown types
        "47[\"x\"]",                                  // unknown Socket.IO type
        "4/other,2[\"x\"]",                           // another namespace
        "42[\"connect\"]",                            // reserved name
        "45-[\"x\",{\"_placeholder\":true,\"num\":0}]",  // binary event
        "43[\"x\"]",                                  // an ack we never asked for
        "0{\"sid\":\"again\",\"pingInterval\":1,\"pingTimeout\":1}",  // a second open
        "40{\"sid\":\"again\"}",                      // a second namespace connect
        "42[\"x\"," + std::string(300, '[') + std::string(300, ']') + "]",  // nested too deep
        "42[\"big\",\"" + std::string(5000, 'a') + "\"]",                  // over maxPayload
        "42[\"ok\",\"raw\"]",
    };
    peer.Command({{"cmd", "raw"}, {"frames", frames}});
    peer.Command({{"cmd", "rawBinary"}, {"bytes", 16}});
    peer.Command({{"cmd", "emit"}, {"name", "ok"}, {"args", json::array({"emitted"})}});
    // One "ok" ends the raw list and the other is emitted after the binary frame, so having both
    // shows that the client got past all the bad input.
    ASSERT_TRUE(WaitCount("ok", 2));

    EXPECT_EQ(recorder.Named("ok").at(0).args, json::array({"raw"}));
    EXPECT_EQ(recorder.Count("x"), 0u);
    EXPECT_EQ(recorder.Count("big"), 0u);
    EXPECT_EQ(recorder.Count("disconnect"), 0u);
    EXPECT_TRUE(client->IsConnected());
    // Both the second open and the second namespace connect offered the sid "again"; the id must
    // not have moved to it.
    EXPECT_EQ(client->Id(), id);

    // Our own packets respect the server's limit too: it would close the link over one.
    EXPECT_FALSE(client->Emit("too_big", std::string(2000, 'b')));
    // A valid emit after the refused one proves that the link still works, and its arrival is the
    // point at which a disconnect would have been seen.
    EXPECT_TRUE(client->Emit("small", "b"));
    ASSERT_TRUE(peer.WaitFor([](const json& line) { return IsEvent(line, "small"); }));
    EXPECT_TRUE(peer.Lines("disconnect").empty());
}

TEST_F(NetClient, TheServersDisconnectOrRefusalEndsTheSessionWithoutReconnecting) {
    struct Case {
        const char* story;
        PeerSettings settings;
        // Null for the case where the refusal itself ends the session; the loop also uses it to
        // choose which outcome to expect.
        const char* command;
    };
    const Case cases[] = {
        {"server disconnect (41)", {}, "disconnect"},
        {"connect refused (44)", Peer([](PeerSettings& s) { s.reject = "not welcome"; }), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        recorder = Recorder{};
        PeerServer peer(c.settings);
        Make(peer.Url());
        client->Open();
        if (c.command) {
            ASSERT_TRUE(WaitCount("connect", 1));
            peer.Command({{"cmd", c.command}});
            ASSERT_TRUE(WaitCount("disconnect", 1));
            EXPECT_EQ(Reason(), "io server disconnect");
        } else {
            ASSERT_TRUE(WaitCount("error", 1));
            EXPECT_EQ(recorder.Named("error").at(0).args, json::array({"not welcome"}));
            EXPECT_EQ(recorder.Count("connect"), 0u);
        }
        main.RunFor(1700ms);  // longer than the longest first backoff
        EXPECT_EQ(recorder.Count("reconnect_attempt"), 0u);
        // A refused namespace connect yields no connection line, so 0 is expected there and 1
        // where the client got in.
        EXPECT_EQ(peer.Lines("connection").size(), c.command ? 1u : 0u);
        EXPECT_FALSE(client->IsConnected());
        // Destroyed while its peer is still running; otherwise the peer's end would reach the
        // client as a lost link and could start reconnecting into the next case.
        client.reset();
    }
}

TEST_F(NetClient, ReconnectionAttemptsRunOutWithReconnectFailed) {
    SilentPort port;
    // Closing frees the port but keeps its number, so each attempt is refused at once and the
    // attempts run out quickly.
    port.Close();
    SocketIoOptions options;
    options.reconnectionAttempts = 2;
    options.reconnectionDelay = 50ms;
    options.reconnectionDelayMax = 100ms;
    Make(port.Url(), options);
    client->Open();
    ASSERT_TRUE(WaitCount("reconnect_failed", 1));
    EXPECT_EQ(recorder.Count("reconnect_attempt"), 2u);
    EXPECT_EQ(recorder.Count("error"), 3u) << "the first connection and both attempts failed";
    // Three times the longest delay of 100 ms, which gives an unwanted third attempt time to show
    // itself.
    main.RunFor(300ms);
    EXPECT_EQ(recorder.Count("reconnect_attempt"), 2u);
}

TEST_F(NetClient, AnAttemptThatGetsNoAnswerTimesOutAndIsRetried) {
    SilentPort port;  // accepts TCP, never answers the upgrade
    SocketIoOptions options;
    options.timeout = 200ms;
    options.reconnectionDelay = 50ms;
    options.reconnectionDelayMax = 50ms;
    Make(port.Url(), options);
    client->Open();
    // The second error can only come from a retry, so waiting for two covers both the timeout and
    // the attempt after it.
    ASSERT_TRUE(WaitCount("error", 2));
    EXPECT_EQ(recorder.Named("error").at(0).args, json::array({"timeout"}));
    EXPECT_GE(recorder.Count("reconnect_attempt"), 1u);
}

// Destroying the client must be clean in every state of the network thread, and no handler may
// run once the destructor has returned.
TEST(NetClientLifetime, DestroyedWhileRetryingConnectingOrEmittingNothingRunsAfterward) {
    PeerServer peer;
    SilentPort silent;
    SilentPort closed;
    closed.Close();
    struct Case {
        std::string url;
        std::chrono::milliseconds timeout;
        bool flood;
    };
    const Case cases[] = {
        {closed.Url(), 20000ms, false},  // retrying against a closed port
        {silent.Url(), 20000ms, false},  // stuck in the upgrade
        {silent.Url(), 30ms, false},     // timing out over and over
        {peer.Url(), 20000ms, true},     // connected and writing a flood
    };
    for (const auto& c : cases) {
        // The pauses aim the destruction at different moments: right after Open, during the first
        // steps, around the 30 ms timeout, and after many 10 to 20 ms retries.
        for (const auto pause : {0ms, 2ms, 30ms, 600ms}) {
            SCOPED_TRACE(c.url + " after " + std::to_string(pause.count()) + " ms");
            // In direct mode the client gets an empty PostFunction and handlers run on its network
            // thread; otherwise they go through the queue, where some may still be waiting when
            // the client is destroyed.
            for (const bool direct : {false, true}) {
                MainQueue main;
                // These outlive the client, so a handler that did run late would still have valid
                // counters to report to.
                std::atomic<bool> destroyed{false};
                std::atomic<int> lateCalls{0};
                SocketIoOptions options;
                options.timeout = c.timeout;
                options.reconnectionDelay = 10ms;
                options.reconnectionDelayMax = 20ms;
                auto client = std::make_unique<SocketIoClient>(
                    c.url, options, direct ? PostFunction{} : main.Poster());
                auto count = [&](const SocketIoEvent&) {
                    // The flag is raised after the destructor returns, so a call made during
                    // destruction is allowed and not counted.
                    if (destroyed) ++lateCalls;
                };
                for (auto e : {ClientEvent::Connect, ClientEvent::Disconnect, ClientEvent::Error,
                               ClientEvent::ReconnectAttempt}) {
                    client->On(e, count);
                }
                std::atomic<bool> connected{false};
                client->On(ClientEvent::Connect, [&](const SocketIoEvent&) { connected = true; });
                client->Open();
                if (c.flood) {
                    // The queued handler sets the flag only while the queue is pumped. In direct
                    // mode nothing needs pumping, so the next line polls for up to 10 s instead.
                    if (!direct) main.RunUntil([&] { return connected.load(); });
                    for (int i = 0; i < 10000 && !connected; ++i) std::this_thread::sleep_for(1ms);
                    for (int i = 0; i < 20000; ++i) client->Emit("flood", i);
                }
                // Sleeping is enough in direct mode, but queued handlers need this thread to run
                // them during the pause.
                if (direct) std::this_thread::sleep_for(pause);
                else main.RunFor(pause);
                client.reset();
                destroyed = true;
                // Runs jobs that were posted before the destruction: they are still in the queue,
                // and none may reach a handler now.
                main.RunFor(50ms);
                std::this_thread::sleep_for(20ms);
                EXPECT_EQ(lateCalls, 0);
            }
        }
    }
}

TEST(NetClientLifetime, AHandlerMayDestroyTheClientFromTheNetworkThread) {
    PeerServer peer;
    std::unique_ptr<SocketIoClient> client;
    std::atomic<bool> done{false};
    // With no post function the connect handler runs on the client's own network thread, so the
    // destructor is called from the very thread it would normally wait for.
    client = std::make_unique<SocketIoClient>(peer.Url(), SocketIoOptions{}, PostFunction{});
    client->On(ClientEvent::Connect, [&](const SocketIoEvent&) {
        client.reset();
        done = true;
    });
    client->Open();
    // Polls for up to 10 s, 1000 steps of 10 ms, so a deadlock in the destructor fails the test
    // instead of hanging this loop.
    for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(done);
    // Reading client here does not race with the handler, because the atomic flag was set after
    // the reset and has been seen as true.
    EXPECT_FALSE(client);
    EXPECT_TRUE(peer.WaitForType("disconnect")) << "the detached thread still shut the link down";
}

TEST_F(NetClient, SecureConnectionsSendTheServerNameAndVerifyTheCertificate) {
    // The process id keeps test runs that happen at the same time from overwriting each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("arrowfall-net-tls-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                             " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                             key + " -out " + cert + " 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a test certificate";
    PeerServer peer(Peer([&](PeerSettings& s) {
        s.tlsCert = cert;
        s.tlsKey = key;
    }));
    // Uses the host name rather than peer.Url(), which holds an IP address: the TLS server name
    // extension carries host names, and the check on servername needs one.
    const std::string byName = "https://localhost:" + std::to_string(peer.Port()) + "/publish/";

    // Self-signed: a verifying client refuses it.
    Make(byName);
    client->Open();
    ASSERT_TRUE(WaitCount("error", 1));
    EXPECT_EQ(recorder.Count("connect"), 0u);
    // The message must mention the certificate, so a failure for some other reason, such as a
    // refused connection, does not pass as verification.
    EXPECT_NE(recorder.Named("error").at(0).args.at(0).get<std::string>().find("certificate"), std::string::npos)
        << recorder.Named("error").at(0).args.dump();
    // Stops the refused client's retries before the recorder is replaced, so its errors do not mix
    // with the next client's events.
    client.reset();

    recorder = Recorder{};
    SocketIoOptions insecure;
    insecure.verifyCertificates = false;
    Make(byName, insecure, {"pong"});
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));
    EXPECT_TRUE(client->Emit("over_tls", {{"a", 1}}));
    ASSERT_TRUE(peer.WaitFor([](const json& line) { return IsEvent(line, "over_tls"); }));
    const auto names = peer.Lines("tls");
    ASSERT_FALSE(names.empty());
    // The refused client may have left lines of its own, so the last one is taken, which belongs
    // to the connection that succeeded.
    EXPECT_EQ(names.back()["servername"], "localhost");
    client.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::net::testing
