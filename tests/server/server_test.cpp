// Our server against the reference Socket.IO client and against our own game: the session
// handshake and its codes, every message kind stored and answered, hostile peers refused, TLS,
// and a stop that keeps what it received.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "tests/server/ServerTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace server_test;
using test_support::TempFolder;

// Each test starts a real server process on a temporary folder, drives it through client processes
// whose replies arrive as JSON lines, and in most cases stops the server before reading its
// database with SQL. The order matters: a clean exit is asserted before rows are counted, so the
// count is taken from a finished store. Tests built on the parameterized fixture run once on
// SQLite and once on PostgreSQL and read back through the fixture's store, while the plain tests
// open the SQLite file under the data folder directly. Expected values are compared as text,
// because that is how the queries return them.
std::filesystem::path StoreFile(const TempFolder& folder) { return folder / "data/server.sqlite3"; }

// The tests that hold for either store: the same server, the same SQL to read it back.
class OnEachStore : public ::testing::TestWithParam<std::string> {
protected:
    // A skip here returns before the store is made, and GoogleTest then does not run the test
    // body, so the null store is never used. On SQLite the cluster stays null and is passed on as
    // a null pointer.
    void SetUp() override {
        if (GetParam() == "postgres") {
            cluster_ = std::make_unique<PostgresCluster>();
            if (!cluster_->Available()) GTEST_SKIP() << "no PostgreSQL to test on: " << cluster_->why();
        }
        store_ = std::make_unique<StoreUnderTest>(GetParam(), folder_.Path(), cluster_.get());
    }
    // Needs the store that SetUp makes, since it takes the address from it. A null config means
    // that no configuration file is passed, so the server runs on its defaults.
    ServerSettings Settings(json config = nullptr, bool dashboard = false) {
        return {.store = store_->url(), .config = std::move(config), .dashboard = dashboard};
    }
    const StoreUnderTest& store() const { return *store_; }

    TempFolder folder_;

private:
    // Declared before the store and after the folder, so destruction runs store, cluster, folder:
    // nothing outlives what it was built on.
    std::unique_ptr<PostgresCluster> cluster_;
    std::unique_ptr<StoreUnderTest> store_;
};

// The parameter itself becomes the test's suffix, so a failure reads as sqlite or postgres instead
// of 0 or 1. GoogleTest accepts only letters, digits and underscores there, so a new store name
// must keep to them.
INSTANTIATE_TEST_SUITE_P(Stores, OnEachStore, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// Takes the first column of the first row, as text. The at() calls throw when the query gives no
// row, which suits COUNT queries since those give exactly one.
std::string Count(const TempFolder& folder, const std::string& sql) { return QuerySqlite(StoreFile(folder), sql).at(0).at(0); }

TEST_P(OnEachStore, EachDeviceGetsOneCodeKeptAcrossReconnectsAndRestartsThenTheOperatorsSwitchesAndRemoteConfiguration) {
    TempFolder& folder = folder_;
    const json config = {{"switches", {{"logAd", false}, {"logResource", false}}},
                         {"remoteConfig", {{"coinUpdateLevelBase", 2.5}}}};
    // Kept outside the block so that the code from the first server can be compared with the one
    // the restarted server gives.
    int codeA = 0;
    {
        // The block ends this process before the next one starts on the same folder and store.
        ServerProcess server(folder.Path(), Settings(config));
        ReferenceClient a(server.Url(), {{"version", "0.1.0"}, {"platform", "android"}, {"code", "-1"}});
        a.Connect();
        codeA = a.InitSession("device-A");
        // The remote configuration is the last of the three events checked below, so once it is
        // here the other two must already be among the lines if the order holds.
        ASSERT_TRUE(a.WaitForEvent("sc_remote_config"));

        // The session first, then the switches, then the remote configuration.
        const auto order = a.process().Lines([](const json& l) { return l.value("type", "") == "event"; });
        // Fatal on purpose: the checks below index the first three entries and must not run on a
        // shorter list.
        ASSERT_GE(order.size(), 3u);
        EXPECT_EQ(order[0]["name"], "sc_init_session");
        EXPECT_EQ(order[1]["name"], "sc_client_config");
        EXPECT_EQ(order[2]["name"], "sc_remote_config");
        const json switches = order[1]["args"][0];
        // None of these five is named in the configuration, so they show that a switch left out
        // stays on while the two set to false go off.
        for (const char* on : {"logLevel", "logInapp", "logTimeLoadGame", "logSessionMode", "updateAccount"})
            EXPECT_EQ(switches[on], true) << on;
        EXPECT_EQ(switches["logAd"], false);
        EXPECT_EQ(switches["logResource"], false);
        EXPECT_EQ(switches["status"], 0);
        const json remote = order[2]["args"][0];
        // The same setting is expected in two places of one message, under remoteConfigData and
        // again under mapKeyValue.
        EXPECT_EQ(remote["remoteConfigData"]["coinUpdateLevelBase"], 2.5);
        EXPECT_EQ(remote["mapKeyValue"], json({{"coinUpdateLevelBase", 2.5}}));

        ReferenceClient b(server.Url());
        b.Connect();
        const int codeB = b.InitSession("device-B");
        EXPECT_NE(codeB, codeA);

        // A lost transport: the client reconnects on its own, and its device keeps its code.
        a.Drop();
        // The index counts from zero: 0 is the connection made by Connect() and 1 is the one made
        // after the drop.
        ASSERT_TRUE(a.WaitForType("connect", 1));
        // Sends the code the device already holds, where the first call sent the default of -1.
        EXPECT_EQ(a.InitSession("device-A", codeA), codeA);

        // Devices without an id do not share one account: each keeps the code it was given,
        // and none can take a code that belongs to a device with an id.
        ReferenceClient u(server.Url()), v(server.Url());
        u.Connect();
        v.Connect();
        const int codeU = u.InitSession("UnSupported");
        const int codeV = v.InitSession("UnSupported");
        EXPECT_NE(codeU, codeV);
        EXPECT_NE(codeU, codeA);
        EXPECT_EQ(u.InitSession("UnSupported", codeU), codeU);
        // This client presents another device's code. It must get some other code, or a peer
        // without an id could write into the account of device-A.
        EXPECT_NE(v.InitSession("UnSupported", codeA), codeA);
        ASSERT_EQ(server.Stop(), 0);
    }
    {
        ServerProcess server(folder.Path(), Settings(config));
        ReferenceClient a(server.Url());
        a.Connect();
        EXPECT_EQ(a.InitSession("device-A"), codeA) << "the code lives in the store, not in the process";
        ASSERT_EQ(server.Stop(), 0);
    }
    // Each connection is a session, with the handshake's parameters and the device's code.
    const auto sessions = store().Query("SELECT device_code, query FROM sessions WHERE device_id = 'device-A' ORDER BY connected_at");
    // Three connections carried device-A: the first, the one after the drop, and the one after the
    // restart.
    ASSERT_EQ(sessions.size(), 3u);
    for (const auto& session : sessions) EXPECT_EQ(session[0], std::to_string(codeA));
    // Ordered by connection time, row 0 is the first connection, whose client was created with
    // version 0.1.0 in its query. The client after the restart sent no such parameter.
    EXPECT_EQ(json::parse(sessions[0][1])["version"], "0.1.0");
}

// One row ties a message to the table it lands in, to one column that proves its content arrived,
// and to the reply it should cause. A new message kind is covered by adding a row.
struct Kind {
    const char* event;
    json argument;
    const char* table;
    const char* column;  // one of the message's own fields, read back
    // Written as the query returns it: a true gameRunning is expected as 1, and the detail object
    // as compact JSON text.
    const char* stored;
    const char* reply;   // the answer the client expects, "" for none
};

TEST_P(OnEachStore, EveryKindTheClientSendsIsStoredOnceWithItsDeviceAndSessionAndAnsweredAsTheClientExpects) {
    // The column name is pasted into the SQL as it stands, so "where", a reserved word, carries
    // its own quotes. The load time 1234567890123 is far above 2147483647, so a column or
    // conversion limited to 32 bits would fail here.
    const Kind kinds[] = {
        {"cs_level_log", {{"level", 3}, {"difficulty", "normal"}, {"duration", 83}, {"status", "pass"}, {"where", "storymode"}, {"clientTime", 11}},
         "level_log", "\"where\"", "storymode", ""},
        {"cs_ad_log", {{"sessionId", "ad-1"}, {"type", "Interstitial"}, {"adId", "id"}, {"adSource", "src"}, {"adName", "n"}, {"adWhere", "win"}, {"level", 2}, {"clientTime", 12}},
         "ad_log", "ad_where", "win", "sc_ad_log"},
        {"cs_update_ad_log", {{"sessionId", "ad-1"}, {"status", "Success"}, {"clientTime", 13}}, "update_ad_log", "status", "Success", "sc_update_ad_log"},
        {"cs_inapp_log", {{"productId", "coins"}, {"transactionId", "t"}, {"purchaseToken", "p"}, {"currencyCode", "EUR"}, {"price", "0.99"}, {"where", "shop"}, {"level", 1}, {"clientTime", 14}},
         "inapp_log", "price", "0.99", ""},
        {"cs_resource_log", {{"flowType", "sink"}, {"itemType", "coin"}, {"itemId", "song"}, {"currency", "coin"}, {"amount", 5}, {"level", 1}, {"valueBefore", 10}, {"valueAfter", 5}, {"detail", {{"why", "buy"}}}, {"clientTime", 15}},
         "resource_log", "detail", R"({"why":"buy"})", ""},
        {"cs_load_game_log", {{"timeLoadGame", 1234567890123LL}, {"level", 0}, {"clientTime", 16}}, "load_game_log", "time_load_game", "1234567890123", "sc_load_game_log"},
        {"cs_session_mode_log", {{"mode", "story"}, {"startTime", 1}, {"endTime", 2}, {"duration", 1}, {"maxPassedLevel", 4}, {"clientTime", 17}},
         "session_mode_log", "max_passed_level", "4", "sc_session_mode_log"},
        {"cs_fcm_received_log", {{"messageId", "m"}, {"buttonClicked", "ok"}, {"gameRunning", true}, {"clientTime", 18}}, "fcm_received_log", "game_running", "1", ""},
        {"cs_force_close", {{"clientTime", 19}}, "force_close_log", "client_time", "19", "sc_force_close"},
        {"cs_force_update_version", {{"clientTime", 20}}, "force_update_version_log", "client_time", "20", "sc_force_update_version"},
    };
    ServerProcess server(folder_.Path(), Settings());
    ReferenceClient client(server.Url());
    client.Connect();
    const int code = client.InitSession("device-K");
    // Connect() has already waited for this line, so it is found at once. Its id is what every
    // stored row must carry as session_id.
    const std::string session = client.WaitForType("connect")->at("id");
    // All messages go out before any acknowledgement is awaited. The event name serves as the tag,
    // so each acknowledgement is matched to its message in whatever order they come.
    for (const Kind& kind : kinds) client.EmitWithAck(kind.event, kind.argument, kind.event);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.event);
        // The type is tested first because other lines may have no tag, and reading a missing key
        // from a const json object is not allowed.
        ASSERT_TRUE(client.process().WaitFor([&](const json& l) { return l.value("type", "") == "ack" && l["tag"] == kind.event; }))
            << "acknowledged once stored";
        // Tests the first character: the empty string starts with its terminating zero, so kinds
        // without a reply skip these checks.
        if (*kind.reply) {
            const auto reply = client.WaitForEvent(kind.reply);
            ASSERT_TRUE(reply);
            EXPECT_EQ((*reply)["status"], 0);
            EXPECT_EQ((*reply)["message"], "Success");
        }
    }
    EXPECT_EQ(client.Events("sc_ad_log").at(0)["sessionId"], "ad-1") << "the ad's own identifier comes back";
    ASSERT_EQ(server.Stop(), 0);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.event);
        // The time of receipt differs on each run, so the query turns it into 1 when it is set and
        // 0 when not. There is no filter on the device, so the single row expected below also
        // rules out duplicates.
        const auto rows = store().Query(std::string("SELECT device_code, session_id, ") + kind.column +
                                        ", CASE WHEN received_at > 0 THEN 1 ELSE 0 END FROM " + kind.table);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], std::to_string(code));
        EXPECT_EQ(rows[0][1], session);
        EXPECT_EQ(rows[0][2], kind.stored);
        EXPECT_EQ(rows[0][3], "1");
    }
}

// Two nodes on one store, as behind a load balancer: a device has one code whichever node it
// reaches, and a setting the operator changes on one node reaches the clients of the other.
TEST_P(OnEachStore, TwoNodesOnOneStoreShareTheAccountsTheSettingsAndTheReport) {
    const json config = {{"operatorToken", "token-2"}};
    // The second node has a data folder of its own; what the two have in common is the store
    // address and the configuration.
    TempFolder second;
    ServerProcess one(folder_.Path(), Settings(config, true));
    ServerProcess two(second.Path(), Settings(config, true));
    ReferenceClient a(one.Url()), b(two.Url());
    a.Connect();
    b.Connect();
    const int code = a.InitSession("device-shared");
    EXPECT_EQ(b.InitSession("device-shared"), code);
    // Uses up event 0, the switches sent at session start, so that the search below can begin at
    // event 1.
    ASSERT_TRUE(b.WaitForEvent("sc_client_config"));

    // The change goes to the first node, while the client that must hear of it is connected to the
    // second.
    const auto [status, body] = Http("PUT", "http://127.0.0.1:" + std::to_string(one.DashboardPort()) + "/api/settings", "token-2",
                                     R"({"switches":{"logAd":false},"remoteConfig":{"coinUpdateLevelBase":7}})");
    ASSERT_EQ(status, 200) << body;
    // The other node reads the change back from the store and pushes it. On a loaded machine a
    // push of the settings as they were may come first (one was seen), so the test waits for the
    // change itself rather than for the second push.
    const auto pushedWhere = [&](const std::string& name, auto changed) {
        std::optional<json> event;
        // Steps through the pushes from the second on until one satisfies the predicate. Each step
        // has its own default timeout of 10 s, and when none arrives in that time the empty result
        // ends the loop and fails the assertion at the caller.
        for (std::size_t nth = 1; (event = b.WaitForEvent(name, nth)) && !changed(*event); ++nth) {}
        return event;
    };
    const auto pushed = pushedWhere("sc_client_config", [](const json& e) { return e["logAd"] == false; });
    ASSERT_TRUE(pushed) << "the other node reads the change back from the store";
    // The request named only logAd, so the other switches must keep their values and not be reset
    // or dropped.
    EXPECT_EQ((*pushed)["logLevel"], true);
    const auto remote = pushedWhere("sc_remote_config", [](const json& e) { return e["remoteConfigData"]["coinUpdateLevelBase"] == 7; });
    ASSERT_TRUE(remote) << "the remote configuration reaches the other node's client";

    a.EmitWithAck("cs_level_log", {{"level", 4}, {"difficulty", "hard"}, {"duration", 50}, {"status", "pass"}, {"where", "storymode"}}, "p");
    // The report is asked of the other node, so the play has to be acknowledged, and with that
    // stored, before the request is sent.
    ASSERT_TRUE(a.WaitForType("ack"));
    const auto [reportStatus, report] = Http("GET", "http://127.0.0.1:" + std::to_string(two.DashboardPort()) + "/api/report", "token-2");
    ASSERT_EQ(reportStatus, 200) << report;
    // One passed play of 50 on level 4 gives plays 1, wins 1 and longest 50.
    EXPECT_EQ(json::parse(report)["plays"], json::parse(R"([{"level":4,"difficulty":"hard","plays":1,"wins":1,"longest":50}])"));
    EXPECT_EQ(one.Stop(), 0);
    EXPECT_EQ(two.Stop(), 0);
}

TEST(HostilePeers, MalformedOversizedAndFloodingPeersAreRefusedByReasonWhileAWellBehavedClientIsServed) {
    TempFolder folder;
    // Limits low enough to be crossed quickly: a text of 8000 characters exceeds 4096 bytes, and
    // 300 messages in a row exceed a burst of 20.
    ServerProcess server(folder.Path(), {.config = {{"limits", {{"maxFrameBytes", 4096}, {"messagesPerSecond", 20}, {"burst", 20}}}}});
    ReferenceClient good(server.Url());
    good.Connect();
    good.InitSession("device-good");

    struct Bad {
        std::string frame;
        const char* reason;
    };
    // The order matters at the end: a lone 2 is an Engine.IO ping, which in v4 only the server
    // sends, and it closes the connection, so it must stay last or the frames after it would not
    // be counted. In the others, 4 opens a message, 42 an event and 451- a binary event with one
    // attachment. With the session start the list makes ten messages, inside the burst of 20, so
    // none is refused for its rate instead.
    const Bad bads[] = {
        {"4garbage", "malformed"},
        {"9", "malformed"},
        {R"(42["cs_level_log",{"level":"high","difficulty":"easy"}])", "invalid_message"},
        {R"(42["cs_level_log",[1,2]])", "invalid_message"},
        {R"(42["cs_level_log",{},{}])", "invalid_message"},
        {R"(42["cs_init_session",{"screenWidth":{"w":1}}])", "invalid_message"},
        {R"(42["cs_no_such_log",{}])", "unknown_event"},
        {R"(451-["cs_level_log",{"_placeholder":true,"num":0}])", "binary"},
        {"2", "heartbeat_direction"},
    };
    // Reconnecting is off for the hostile clients, so a closed connection stays closed and they
    // add nothing more to the counts.
    ReferenceClient malformed(server.Url(), json::object(), {}, false);
    malformed.Connect();
    malformed.InitSession("device-malformed");
    for (const Bad& bad : bads) malformed.Raw(bad.frame);
    ASSERT_TRUE(malformed.WaitForType("disconnect")) << "a client that pings the server is closed, as v4 requires";

    ReferenceClient oversized(server.Url(), json::object(), {}, false);
    oversized.Connect();
    oversized.Emit("cs_level_log", {{"level", 1}, {"where", std::string(8000, 'x')}});
    ASSERT_TRUE(oversized.WaitForType("disconnect"));

    ReferenceClient flood(server.Url(), json::object(), {}, false);
    flood.Connect();
    flood.InitSession("device-flood");
    // Every level log the flood was admitted, it was admitted between these two moments.
    const auto floodBegan = std::chrono::steady_clock::now();
    // Sent without waiting for answers. The difficulty marks the sender: easy is the flood and
    // hard the well-behaved client, which lets the stored rows be told apart later.
    for (int i = 0; i < 300; ++i)
        flood.Emit("cs_level_log", {{"level", 1}, {"difficulty", "easy"}, {"duration", i}, {"status", "fail"}, {"where", "freeplay"}});
    ASSERT_TRUE(flood.WaitForType("disconnect"));
    // Read after the disconnect, so the span covers the whole time in which the server could have
    // admitted a message.
    const double floodLasted = std::chrono::duration<double>(std::chrono::steady_clock::now() - floodBegan).count();

    // The well-behaved client, on the same server meanwhile, has everything it sends stored.
    for (int i = 0; i < 5; ++i)
        good.EmitWithAck("cs_level_log", {{"level", 2}, {"difficulty", "hard"}, {"duration", i}, {"status", "pass"}, {"where", "freeplay"}},
                         "good" + std::to_string(i));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(good.process().WaitFor([&](const json& l) { return l.value("tag", "") == "good" + std::to_string(i); }));
    ASSERT_EQ(server.Stop(), 0);

    std::map<std::string, int> expected;
    // Tallies the list above by reason: malformed 2, invalid_message 4, and one each of
    // unknown_event, binary and heartbeat_direction. Adding a frame to the list updates these by
    // itself.
    for (const Bad& bad : bads) ++expected[bad.reason];
    expected["oversized"] = 1;
    expected["flood"] = 1;
    expected["rate"] = 41;  // at least: the bucket's 20 less the init, then 2 x 20 over it before the close
    std::map<std::string, int> refused;
    for (const auto& row : QuerySqlite(StoreFile(folder), "SELECT reason, count FROM refusals")) refused[row[0]] = std::stoi(row[1]);
    // These are lower bounds, as timing decides how many messages are refused for rate. A reason
    // absent from the table reads as 0 and fails under its own name.
    for (const auto& [reason, count] : expected) EXPECT_GE(refused[reason], count) << reason;
    EXPECT_EQ(refused["malformed"], 2) << "each refused once, and nothing else counted as malformed";

    EXPECT_EQ(Count(folder, "SELECT COUNT(*) FROM level_log WHERE difficulty = 'hard'"), "5");
    const int flooded = std::stoi(Count(folder, "SELECT COUNT(*) FROM level_log WHERE difficulty = 'easy'"));
    // The bucket never holds more than its burst, and refills at the configured rate for as
    // long as the flood lasted, however fast this machine sent it.
    EXPECT_GE(flooded, 15);
    // For a flood that lasted 0.5 s the ceiling is 20 + 20 x 0.5 = 30 rows. Using the measured
    // time keeps the bound valid on a slow machine, where more tokens refill.
    EXPECT_LE(flooded, 20 + 20 * floodLasted) << "the flood got no more than its burst and what the rate refilled in "
                                                  << floodLasted << " s";
    EXPECT_EQ(Count(folder, "SELECT COUNT(*) FROM level_log WHERE difficulty <> 'hard' AND difficulty <> 'easy'"), "0")
        << "nothing refused is stored, not even in part";
}

TEST(OperatorConfig, AFileWithAMistakeStopsTheServerAtStartSayingWhatIsWrong) {
    struct Mistake {
        json config;
        const char* named;
    };
    // The second value is a fragment that the error must contain, not the whole message, so the
    // wording around it may change.
    const Mistake mistakes[] = {
        {{{"switches", {{"logAds", false}}}}, "unknown switch logAds"},
        {{{"switches", {{"logAd", "no"}}}}, "logAd must be true or false"},
        {{{"remoteConfig", {{"coinUpdateLevelBase", {1, 2}}}}}, "remote configuration"},
        {{{"remoteConfig", json::array()}}, "remote configuration must be an object"},
        {{{"limits", {{"messagesPerSecond", -5}}}}, "messagesPerSecond"},
        {{{"operatorToken", 42}}, "operatorToken"},
        {json::array(), "must be a JSON object"},
    };
    for (const Mistake& mistake : mistakes) {
        SCOPED_TRACE(mistake.config.dump());
        TempFolder folder;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the server opens it.
        std::ofstream(folder / "config.json") << mistake.config.dump();
        // Runs the binary directly, because here the exit status and the error line are the
        // result. Port 0 lets the system choose a free port, so a server that wrongly started
        // would not clash with another.
        LineProcess server({ARROWFALL_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data-dir", (folder / "data").string(),
                            "--config", (folder / "config.json").string()});
        // A server that is still running after 10 s gives an empty result, which is not equal to 1
        // and fails as well.
        EXPECT_EQ(server.Wait(10s), 1);
        // The process has ended, but its output is read on another thread, so a short wait leaves
        // time for the last line.
        const auto said = server.WaitFor([](const json& l) { return l.value("event", "") == "cannot_start"; }, 1s);
        ASSERT_TRUE(said);
        EXPECT_NE((*said)["error"].get<std::string>().find(mistake.named), std::string::npos) << (*said)["error"];
        EXPECT_TRUE(server.Lines([](const json& l) { return l.value("event", "") == "listening"; }).empty());
    }
}

TEST(Tls, WithACertificateTheServerSpeaksWssAndRefusesPlainConnections) {
    TempFolder folder;
    const auto cert = folder / "cert.pem", key = folder / "key.pem";
    // The address goes into subjectAltName because the client verifies it against the certificate.
    // The -nodes option leaves the key unencrypted, so the server can load it without a
    // passphrase.
    const auto made = test_support::RunProgram(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key.string() + "' -out '" + cert.string() + "'",
        folder / "openssl.txt");
    ASSERT_EQ(made.status, 0) << made.err;
    ServerProcess server(folder.Path(), {.cert = cert.string(), .key = key.string()});

    // The client trusts this certificate only, and checks it names 127.0.0.1.
    ReferenceClient secure(server.Url("https"), json::object(), {{"NODE_EXTRA_CA_CERTS", cert.string()}});
    secure.Connect();
    EXPECT_GT(secure.InitSession("device-tls"), 0);

    ReferenceClient plain(server.Url("http"), json::object(), {}, false);
    // Sends the command directly, since Connect() would also wait for a connection that must not
    // happen here.
    plain.process().Write({{"cmd", "connect"}});
    EXPECT_TRUE(plain.WaitForType("connect_error"));
    EXPECT_TRUE(plain.process().Lines([](const json& l) { return l.value("type", "") == "connect"; }).empty());
    ASSERT_EQ(server.Stop(), 0);
}

TEST(Stop, ATerminatedServerStoresEverythingItAcknowledgedClosesItsClientsAndExitsCleanly) {
    TempFolder folder;
    // Raised well above the 400 messages sent below, so the rate limit refuses none of them and
    // only the stop decides what is stored.
    ServerProcess server(folder.Path(), {.config = {{"limits", {{"messagesPerSecond", 10000}, {"burst", 10000}}}}});
    ReferenceClient client(server.Url(), json::object(), {}, false);
    client.Connect();
    client.InitSession("device-stop");
    for (int i = 0; i < 400; ++i)
        client.EmitWithAck("cs_level_log", {{"level", 1}, {"difficulty", "easy"}, {"duration", i}, {"status", "pass"}, {"where", "freeplay"}},
                           std::to_string(i));
    // Waits for the first acknowledgement only, so the stop can arrive while later messages are
    // still on their way.
    ASSERT_TRUE(client.process().WaitFor([](const json& l) { return l.value("type", "") == "ack"; }));
    ASSERT_EQ(server.Stop(), 0);
    EXPECT_TRUE(client.WaitForType("disconnect"));
    // Counted after the disconnect, when no more acknowledgements can come. The store may hold
    // more than this, since a message can be stored and its acknowledgement lost in the close:
    // with 250 acknowledged, 250 rows or more pass.
    const auto acked = client.process().Lines([](const json& l) { return l.value("type", "") == "ack"; }).size();
    EXPECT_GE(std::stoul(Count(folder, "SELECT COUNT(*) FROM level_log")), acked);
    // The zero timeout demands that the line is already there, as Stop() has waited for the
    // process to end.
    EXPECT_TRUE(server.process().WaitFor([](const json& l) { return l.value("event", "") == "stopped"; }, 0ms));
}

TEST(Game, AHeadlessPlayAgainstOurServerIsReadBackFromTheStoreAsItsLevelLog) {
    TempFolder folder;
    ServerProcess server(folder.Path(), {.config = {{"remoteConfig", {{"coinUpdateLevelBase", 1.25}}}}});
    // The binary's path is joined to the text around it at compile time, so the macro must expand
    // to a string literal. If the game hangs, timeout ends it after 60 s with a non-zero status,
    // which fails the next check.
    const auto run = test_support::RunProgram(
        "timeout 60 " ARROWFALL_BINARY " play --headless --json --autoplay perfect --week 1 --song 0 --difficulty easy --data-dir '" +
            (folder / "game").string() + "' --telemetry-url " + server.Url(),
        folder / "game-stderr.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("telemetry: session started"), std::string::npos) << run.err;
    ASSERT_EQ(server.Stop(), 0);

    std::ifstream idFile(folder / "game/advertising_id");
    std::string deviceId;
    std::getline(idFile, deviceId);
    // The joins are checks in themselves: the row appears only if its code belongs to an account
    // and its session id to a stored session.
    const auto rows = QuerySqlite(StoreFile(folder),
                                  "SELECT l.level, l.difficulty, l.status, l.\"where\", l.duration, a.device_id, a.code FROM level_log l "
                                  "JOIN accounts a ON a.code = l.device_code JOIN sessions s ON s.session_id = l.session_id");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "1");
    // The game was started with difficulty easy, but for this kind of play the expected value in
    // this column is freeplay, the same as in the where column.
    EXPECT_EQ(rows[0][1], "freeplay");
    EXPECT_EQ(rows[0][2], "pass");
    EXPECT_EQ(rows[0][3], "freeplay");
    const double simulated = json::parse(run.out)["simulatedSeconds"];
    // The stored duration is a whole number and the simulated time has fractions, so the tolerance
    // of 1 accepts rounding either way: 83.6 s matches both 83 and 84.
    EXPECT_NEAR(std::stoi(rows[0][4]), simulated, 1.0);
    // Only the first 36 characters of the file's first line are compared, the length of a UUID in
    // text form.
    EXPECT_EQ(rows[0][5], deviceId.substr(0, 36));

    // The game keeps the code the server gave its device, and the server's remote configuration.
    const auto prefs = test_support::RunProgram(ARROWFALL_BINARY " prefs --data-dir '" + (folder / "game").string() + "'",
                                                folder / "prefs-stderr.txt");
    ASSERT_EQ(prefs.status, 0) << prefs.err;
    const json stored = json::parse(prefs.out);
    EXPECT_EQ(std::to_string(stored["bsdk_key_code"].get<int>()), rows[0][6]);
    // The preference holds the configuration as JSON text inside a JSON string, so it is parsed a
    // second time.
    EXPECT_EQ(json::parse(stored["bramble_sc_remote_config"].get<std::string>())["coinUpdateLevelBase"], 1.25);
}

}  // namespace
