// The telemetry client against the real Socket.IO server (tests/peers/server.js), started per
// test on a free 127.0.0.1 port: handshake, session, logs, switches, reconnection, heartbeat
// loss and the important-message queue.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <set>

#include "engine/DataFolder.h"
#include "tests/net/HostilePeer.h"
#include "tests/telemetry/TelemetryTestSupport.h"

using namespace state;

namespace telemetry_testing {
namespace {

using namespace BrambleSDK;
using Clock = std::chrono::steady_clock;

// Starts from default settings and lets the lambda change only what a test cares about, so the
// result can be passed straight into a PeerServer constructor.
template <class Change>
PeerSettings Peer(Change change) {
    PeerSettings settings;
    change(settings);
    return settings;
}

// Tests drive both ends: the client posts its work to `main`, the peer records what reaches it,
// and the wait helpers pump `main` while looking at those records. A plain sleep in place of a
// pump would leave the client's posted work waiting.
class TelemetrySession : public ::testing::Test {
protected:
    // The client posts into `main`: it must go first.
    void TearDown() override { NetManager::Destroy(); }

    // Returns a fresh host by value, so a test can change its options or callbacks before handing
    // it to StartClient without touching other tests.
    NetManager::Host MakeHost() {
        NetManager::Host host;
        host.post = main.Poster();
        host.dataFolder = fresh.Folder();
        host.info = DeskClientInfo();
        host.screenSize = DeskScreen;
        host.info.language = "German";
        host.timezoneHours = [] { return 5; };
        host.requestAdvertisingId = [](AdvertisingIdCallback) { return false; };  // "UnSupported"
        return host;
    }
    void StartClient(const std::string& url, NetManager::Host host) {
        // The host has to be set before Start, because the handshake query is built from it once,
        // when Start runs.
        NetManager::Instance().SetHost(std::move(host));
        NetManager::Instance().Start(url);
    }
    void StartClient(const std::string& url) { StartClient(url, MakeHost()); }

    // Returns whole recorded lines with name, args and raw text, in the order they were recorded.
    // Without a `server` argument the fixture's own peer is used, so it must exist: a test that
    // has reset `peer` cannot call this until it has made another.
    std::vector<json> Events(const std::string& name, PeerServer* server = nullptr) {
        std::vector<json> out;
        for (const auto& line : (server ? server : peer.get())->Lines("event")) {
            if (line.value("name", "") == name) out.push_back(line);
        }
        return out;
    }
    // The nth event of that name, its one argument.
    std::optional<json> WaitEvent(const std::string& name, std::size_t nth = 0, std::chrono::milliseconds timeout = 10s,
                                  PeerServer* server = nullptr) {
        // `nth` counts from zero over everything the peer has recorded, so an event that arrived
        // before the call satisfies the wait at once. To wait for a second event of the same name
        // a test passes 1.
        std::optional<json> found;
        Pump(main, [&] {
            const auto events = Events(name, server);
            if (events.size() > nth) found = events[nth]["args"].at(0);
            return found.has_value();
        }, timeout);
        return found;
    }
    // Counts per peer, not per client: a replacement PeerServer starts with no lines, so the first
    // connection after a restart is number 0 again, while a reconnection to the same peer is
    // number 1.
    std::optional<json> WaitConnection(std::size_t nth = 0, PeerServer* server = nullptr) {
        std::optional<json> found;
        Pump(main, [&] {
            const auto lines = (server ? server : peer.get())->Lines("connection");
            if (lines.size() > nth) found = lines[nth];
            return found.has_value();
        });
        return found;
    }
    // Plays the server's half of the session start: wait for the client's request, answer with a
    // code, then pump until the client counts itself online. It looks for the first request the
    // peer has seen, so after a reconnection to the same peer it would not wait for the new one.
    bool BeginSession(int code) {
        if (!WaitEvent("cs_init_session")) return false;
        // `args` is the list of event arguments, here a single object: code 42 is sent as
        // [{"code":42}].
        peer->Command({{"cmd", "emit"}, {"name", "sc_init_session"}, {"args", {{{"code", code}}}}});
        return Pump(main, [] { return NetManager::Instance().IsOnline(); });
    }
    // A message no switch guards: once it has arrived, everything sent before it has too.
    bool Sentinel(std::size_t nth = 0) {
        // Earlier sentinels stay in the peer's record, so a second call in the same test has to
        // pass 1 to wait for its own message.
        CSForceUpdateVersion().Send(false);
        return WaitEvent("cs_force_update_version", nth).has_value();
    }
    // A missing file gives a null value, whose size is 0, and an emptied queue gives an empty
    // array. Comparing with json::array() therefore also shows that the file exists.
    json QueueFile() {
        const auto text = engine::ReadFile(fresh.Folder() / "ImportantMessage");
        return text ? json::parse(*text) : json();
    }

    // Members are destroyed in reverse order, after TearDown: the peer goes first and the client's
    // folder and settings last.
    FreshClient fresh;
    LogCapture logs;
    MainQueue main;
    std::unique_ptr<PeerServer> peer = std::make_unique<PeerServer>();
};

TEST_F(TelemetrySession, HandshakeQueryThenInitSessionWithItsFieldsThenALevelLogOnceTheSessionStarted) {
    fresh.Store().SetString("bsdk_key_device_id", "stored-id");  // an earlier run's advertising id
    StartClient(peer->Url());
    const auto connection = WaitConnection();
    ASSERT_TRUE(connection);
    EXPECT_EQ((*connection)["url"].get<std::string>().rfind("/publish/?EIO=4&transport=websocket&", 0), 0u);
    const json query = (*connection)["query"];
    EXPECT_EQ(query["version"], "2.3.4");
    EXPECT_EQ(query["platform"], "android");
    EXPECT_EQ(query["timezone"], "5");
    EXPECT_EQ(query["language"], "German");
    EXPECT_EQ(query["code"], "-1") << "a fresh install has no code yet";
    EXPECT_FALSE(query.contains("session")) << "the first connection continues nothing";

    const auto init = WaitEvent("cs_init_session");
    ASSERT_TRUE(init);
    EXPECT_EQ((*init)["code"], -1);
    EXPECT_EQ((*init)["deviceId"], "stored-id") << "a stored id is sent at once, without asking the platform";
    EXPECT_EQ((*init)["gameId"], "game.package");
    EXPECT_EQ((*init)["platform"], "android");
    EXPECT_EQ((*init)["appVersion"], "2.3.4");
    EXPECT_EQ((*init)["deviceName"], "desk");
    EXPECT_EQ((*init)["deviceOS"], "Linux 6");
    EXPECT_EQ((*init)["fcmToken"], nullptr);
    EXPECT_EQ((*init)["deviceModel"], "x86_64");
    EXPECT_EQ((*init)["screenWidth"], 540);
    EXPECT_EQ((*init)["screenHeight"], 960);
    EXPECT_EQ((*init)["systemMemorySize"], 8000);
    EXPECT_TRUE((*init)["clientTime"].is_number_integer());
    EXPECT_EQ(init->size(), 13u);
    EXPECT_FALSE(NetManager::Instance().IsOnline()) << "connected, but no session before sc_init_session";

    ASSERT_TRUE(BeginSession(42));
    EXPECT_EQ(AccountManager::Instance().Code(), 42);
    EXPECT_EQ(fresh.Store().GetInt("bsdk_key_code", -1), 42);

    LogManager::LogLevel(3, LevelDifficulty::Normal, 83, PassLevelStatus::Pass, "storymode");
    const auto level = WaitEvent("cs_level_log");
    ASSERT_TRUE(level);
    EXPECT_EQ((*level)["level"], 3);
    EXPECT_EQ((*level)["difficulty"], "normal");
    EXPECT_EQ((*level)["duration"], 83);
    EXPECT_EQ((*level)["status"], "pass");
    EXPECT_EQ((*level)["where"], "storymode");
    EXPECT_TRUE((*level)["clientTime"].is_number_integer());
    EXPECT_EQ(level->size(), 6u);
    // Each message sent is logged as one debug line, and each one received.
    EXPECT_EQ(logs.Traced("sent", "CSLevelLog").size(), 1u);
    EXPECT_EQ(logs.Traced("received", "SCInitSession").size(), 1u);
}

TEST_F(TelemetrySession, TheServerReceivesEachMessagesMembersInFieldOrderThenClientTime) {
    // From the packet text as it arrived: the peer's parsed copy would not show the order.
    auto members = [&](const std::string& name) {
        std::vector<std::string> names;
        const auto events = Events(name);
        // With no such event the list stays empty and the comparison fails with a readable
        // difference, instead of indexing past the end.
        if (events.empty()) return names;
        // The first character is the Socket.IO packet type; what follows is the array of event
        // name and message, hence at(1). The parse uses ordered_json because the default JSON type
        // sorts its keys and would hide the order being tested.
        const auto packet = nlohmann::ordered_json::parse(events[0]["raw"].get<std::string>().substr(1));
        for (const auto& [key, value] : packet.at(1).items()) names.push_back(key);
        return names;
    };
    StartClient(peer->Url());
    ASSERT_TRUE(BeginSession(42));
    // No wait is needed here, because BeginSession returns true only after this event has arrived.
    EXPECT_EQ(members("cs_init_session"),
              (std::vector<std::string>{"code", "gameId", "deviceId", "platform", "appVersion", "deviceName",
                                        "deviceOS", "fcmToken", "deviceModel", "screenWidth", "screenHeight",
                                        "systemMemorySize", "clientTime"}));

    LogManager::LogLevel(3, LevelDifficulty::Normal, 83, PassLevelStatus::Pass, "storymode");
    ASSERT_TRUE(WaitEvent("cs_level_log"));
    EXPECT_EQ(members("cs_level_log"),
              (std::vector<std::string>{"level", "difficulty", "duration", "status", "where", "clientTime"}));
}

// What a command-line play does before it exits: wait, then tear the client down at once. A
// wait that returned with emits still queued would lose them in the teardown.
TEST_F(TelemetrySession, WaitingForPendingEmitsReturnsOnlyOnceAllAreWrittenSoAnExitRightAfterLosesNone) {
    StartClient(peer->Url());
    ASSERT_TRUE(BeginSession(7));
    // Large enough that handing them over outpaces writing them.
    constexpr std::size_t kMessages = 20;
    // 20 messages of 300000 characters come to about 6 MB, so a queue is still waiting to be
    // written when the loop ends.
    const std::string id(300000, 'm');
    for (std::size_t i = 0; i < kMessages; ++i) CSFCMReceivedLog(id, std::to_string(i), true).Send(false);
    // The first argument is called while waiting, so that work posted to `main` keeps running; the
    // wait itself happens on this thread and nothing else would pump the queue.
    EXPECT_TRUE(NetManager::Instance().WaitForPendingEmits([&] { main.RunFor(0ms); }, 10s));
    NetManager::Destroy();
    // The disconnect is recorded after the events of that connection, so once it is there the
    // count below is final.
    ASSERT_TRUE(peer->WaitForType("disconnect"));
    EXPECT_EQ(Events("cs_fcm_received_log").size(), kMessages);
}

TEST_F(TelemetrySession, ALogBeforeTheSessionIsDroppedEvenOnAnOpenSocket) {
    StartClient(peer->Url());
    const auto init = WaitEvent("cs_init_session");
    ASSERT_TRUE(init);
    EXPECT_EQ((*init)["deviceId"], "UnSupported") << "the platform could not supply an advertising id";
    EXPECT_EQ(fresh.Store().GetString("bsdk_key_device_id"), "UnSupported");

    LogManager::LogLevel(1, LevelDifficulty::Easy, 10, PassLevelStatus::Fail, "freeplay");
    EXPECT_EQ(logs.CountAtLeast(spdlog::level::warn, NetManager::Instance().droppedNotOnline.FirstLine("CSLevelLog")), 1u);
    ASSERT_TRUE(BeginSession(7));
    LogManager::LogLevel(2, LevelDifficulty::Hard, 20, PassLevelStatus::Pass, "freeplay");
    ASSERT_TRUE(WaitEvent("cs_level_log"));
    ASSERT_TRUE(Sentinel());
    const auto levels = Events("cs_level_log");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0]["args"][0]["level"], 2);
}

TEST_F(TelemetrySession, TheServersSwitchesTurnLogsOffAndAMissingSwitchCountsAsOff) {
    StartClient(peer->Url());
    ASSERT_TRUE(BeginSession(1));
    peer->Command({{"cmd", "emit"}, {"name", "sc_client_config"}, {"args", {{{"logAd", true}, {"logInapp", true}}}}});
    // Level logs go out in other tests without any config, so the switch starts on and its fall to
    // false marks the moment the config has been applied. The config leaves logLevel out, which is
    // what turns it off.
    ASSERT_TRUE(Pump(main, [] { return !LogConfig::LogLevel; }));
    EXPECT_TRUE(LogConfig::LogAds);
    EXPECT_TRUE(LogConfig::LogInApp);
    EXPECT_FALSE(LogConfig::LogResource);
    EXPECT_FALSE(LogConfig::UpdateAccount);

    LogManager::LogLevel(3, LevelDifficulty::Normal, 83, PassLevelStatus::Pass, "storymode");
    EXPECT_EQ(logs.CountAtLeast(spdlog::level::warn, "Server Config Turn Off Log Level"), 1u);

    // An ad's log and its outcome carry the same fresh identifier.
    LogManager::LogAds(AdsType::Interstitial, "net-1", "source", "name", "story_win", 4);
    // Takes no identifier: it uses the one LogManager kept from the last LogAds, so the calls have
    // to come in this order for the outcome to match its ad.
    LogManager::UpdateLogAds(AdsStatus::Success);
    const auto ad = WaitEvent("cs_ad_log");
    const auto update = WaitEvent("cs_update_ad_log");
    ASSERT_TRUE(ad && update);
    EXPECT_EQ((*ad)["type"], "Interstitial");
    EXPECT_EQ((*ad)["adWhere"], "story_win");
    EXPECT_EQ((*update)["status"], "Success");
    EXPECT_EQ((*ad)["sessionId"], (*update)["sessionId"]);
    const std::string id = (*ad)["sessionId"];
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << id;
    EXPECT_NE(id, "00000000-0000-0000-0000-000000000000");

    // Everything off: the ad logs go quiet and the identifier stays what it was.
    peer->Command({{"cmd", "emit"}, {"name", "sc_client_config"}, {"args", {json::object()}}});
    ASSERT_TRUE(Pump(main, [] { return !LogConfig::LogAds; }));
    LogManager::LogAds(AdsType::RewardedVideo, "net-2", "source", "name", "reward", 5);
    LogManager::UpdateLogAds(AdsStatus::Fail);
    // One warning from LogAds and one from UpdateLogAds, both stopped by the same switch.
    EXPECT_EQ(logs.CountAtLeast(spdlog::level::warn, "Server Config Turn Off Log Ads"), 2u);
    EXPECT_EQ(LogManager::AdsSessionIdText(), id);
    // The absence of an event can be asserted only after a later message has arrived; without this
    // the counts below could pass just because a log was still on its way.
    ASSERT_TRUE(Sentinel());
    EXPECT_EQ(Events("cs_ad_log").size(), 1u);
    EXPECT_EQ(Events("cs_update_ad_log").size(), 1u);
    EXPECT_TRUE(Events("cs_level_log").empty());
}

TEST_F(TelemetrySession, RemoteConfigIsDecodedAndStoredAndOneWithoutItsRecordStoresNothing) {
    StartClient(peer->Url());
    ASSERT_TRUE(BeginSession(1));
    peer->Command({{"cmd", "emit"},
                   {"name", "sc_remote_config"},
                   {"args", {{{"remoteConfigData", {{"coinUpdateLevelBase", 1}}},
                              {"mapKeyValue", {{"coinUpdateLevelBase", "2.5"}, {"unknown", 3}}}}}}});
    // The map overrides the record: the record says 1, the map says "2.5", and 2.5 is what
    // remains. The key `unknown` has no field and is ignored. Comparing floats with == is exact
    // here because 2.5 has an exact binary form.
    ASSERT_TRUE(Pump(main, [] { return RemoteConfigManager::Config().coinUpdateLevelBase == 2.5f; }));
    EXPECT_EQ(json::parse(fresh.Store().GetString("bramble_sc_remote_config")), json::parse(R"({"coinUpdateLevelBase":2.5})"));

    // This config has a map but no remoteConfigData, so there is no record for the 9 to be written
    // onto.
    peer->Command({{"cmd", "emit"}, {"name", "sc_remote_config"}, {"args", {{{"mapKeyValue", {{"coinUpdateLevelBase", 9}}}}}}});
    // The failed handler is logged by the client and the events after it are still handled.
    peer->Command({{"cmd", "emit"}, {"name", "sc_client_config"}, {"args", {json::object()}}});
    // Events are handled in order, so once this later config has taken effect the failed one has
    // been dealt with too, and the checks below cannot run too early.
    ASSERT_TRUE(Pump(main, [] { return !LogConfig::LogAds; }));
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 2.5f);
    EXPECT_EQ(json::parse(fresh.Store().GetString("bramble_sc_remote_config"))["coinUpdateLevelBase"], 2.5);
}

TEST_F(TelemetrySession, AServerRestartedMidSessionIsReconnectedWithinTheBackoffAndTheHandshakeNamesTheOldSession) {
    auto host = MakeHost();
    host.options.randomSeed = 11;
    StartClient(peer->Url(), std::move(host));
    const auto first = WaitConnection();
    ASSERT_TRUE(first);
    ASSERT_TRUE(BeginSession(42));
    const int port = peer->Port();
    const std::string oldId = (*first)["id"];

    peer->Kill();
    ASSERT_TRUE(Pump(main, [&] { return logs.Count("ReconnectAttempt") >= 2; }, 15s));
    EXPECT_FALSE(NetManager::Instance().IsOnline());
    EXPECT_FALSE(NetManager::Instance().IsSessionStarted()) << "reconnecting ends the session";
    // Quiet while retrying: one line at the information level for a whole run of attempts.
    EXPECT_EQ(logs.CountAtLeast(spdlog::level::info, "ReconnectAttempt"), 1u);
    EXPECT_LE(logs.CountAtLeast(spdlog::level::info, "OnError"), 1u);

    const std::size_t attemptsBefore = logs.Count("ReconnectAttempt");
    peer = std::make_unique<PeerServer>(Peer([&](PeerSettings& s) { s.port = port; }));
    const auto second = WaitConnection();   // the longest wait between attempts is 5000 ms
    ASSERT_TRUE(second);
    // The next attempt reaches the server that is back (or the one after, if one was already
    // under way), however long this machine took over them: the retrying stops there.
    EXPECT_LE(logs.Count("ReconnectAttempt") - attemptsBefore, 2u);
    EXPECT_EQ((*second)["query"]["session"], oldId);
    EXPECT_EQ((*second)["query"]["code"], "-1") << "the query is built once, when Start ran";
    const auto init = WaitEvent("cs_init_session");
    ASSERT_TRUE(init);
    EXPECT_EQ((*init)["code"], 42) << "the message reads the code the server assigned";
    EXPECT_EQ(logs.Count("Reconnected"), 1u);

    // A log before the new session is dropped; after it, logs flow again.
    LogManager::LogLevel(9, LevelDifficulty::Alt, 1, PassLevelStatus::Fail, "storymode");
    ASSERT_TRUE(BeginSession(42));
    LogManager::LogLevel(10, LevelDifficulty::Alt, 1, PassLevelStatus::Fail, "storymode");
    const auto level = WaitEvent("cs_level_log");
    ASSERT_TRUE(level);
    EXPECT_EQ((*level)["level"], 10);
}

TEST_F(TelemetrySession, AServerThatStopsPingingIsDetectedAndTheClientComesBack) {
    peer = std::make_unique<PeerServer>(Peer([](PeerSettings& s) {
        // Short enough to keep the test quick, long enough that a loaded machine running the
        // suite in parallel still answers every ping in time.
        s.pingInterval = 600;
        // An Engine.IO client gives up after the interval plus the timeout without a ping, here
        // 600 + 600 = 1200 ms.
        s.pingTimeout = 600;
    }));
    StartClient(peer->Url());
    const auto first = WaitConnection();
    ASSERT_TRUE(first);
    ASSERT_TRUE(BeginSession(5));
    // Longer than those 1200 ms, so a client that missed the heartbeats would have dropped the
    // connection by now.
    main.RunFor(1500ms);
    ASSERT_TRUE(NetManager::Instance().IsOnline()) << "heartbeats answered: the session holds";

    peer->Command({{"cmd", "stopPing"}});
    ASSERT_TRUE(Pump(main, [] { return !NetManager::Instance().IsOnline(); }, 5s));
    // The socket reads as closed from the network thread at once; the disconnect event reaches
    // the main thread's queue a moment later.
    EXPECT_TRUE(Pump(main, [&] { return logs.Count("OnDisconnect") >= 1u; }, 2s));
    // The server process is the same one, with the first connection still on record, so the
    // reconnection is number 1.
    const auto second = WaitConnection(1);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["query"]["session"], (*first)["id"]);
}

TEST_F(TelemetrySession, AnImportantMessageMadeOfflineSurvivesARestartAndIsSentOnceAfterTheNextSession) {
    peer.reset();  // no server anywhere
    StartClient("http://127.0.0.1:9/publish/");
    CSAdLog ad("ad-session", "RewardedVideo", "net", "src", "name", "reward", 3);
    CSLevelLog level(4, "hard", 61, "fail", "storymode");
    // Taken from the object before sending, to be compared with the file now and with what the
    // server receives after the restart.
    const std::int64_t adTime = ad.clientTime;
    ad.Send(true);
    level.Send(true);
    json file = QueueFile();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0]["class"], "CSAdLog");
    EXPECT_EQ(file[0]["fields"]["clientTime"], adTime);
    EXPECT_EQ(file[1]["class"], "CSLevelLog");

    // The game restarts: nothing but the file remembers the queue.
    FreshClient::Reset();
    // Lets the clock move on from the creation time, so a message stamped again when sent would
    // show a different clientTime.
    std::this_thread::sleep_for(20ms);
    peer = std::make_unique<PeerServer>();
    StartClient(peer->Url());
    ASSERT_TRUE(BeginSession(8));
    const auto sent = WaitEvent("cs_ad_log");
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["clientTime"], adTime) << "the creation time, not the sending time";
    EXPECT_EQ((*sent)["sessionId"], "ad-session");
    const auto sentLevel = WaitEvent("cs_level_log");
    ASSERT_TRUE(sentLevel);
    EXPECT_EQ((*sentLevel)["duration"], 61);
    ASSERT_TRUE(Sentinel());
    EXPECT_EQ(Events("cs_ad_log").size(), 1u);
    EXPECT_EQ(Events("cs_level_log").size(), 1u);
    // They leave the queue once the client reports them written.
    EXPECT_TRUE(Pump(main, [] { return NetManager::Instance().queueImportantMessage.empty(); }));
    // A drained queue leaves an empty array on disk; the file is not deleted.
    EXPECT_EQ(QueueFile(), json::array());

    // The next session finds nothing left to send.
    peer->Command({{"cmd", "emit"}, {"name", "sc_init_session"}, {"args", {{{"code", 8}}}}});
    ASSERT_TRUE(Sentinel(1));
    EXPECT_EQ(Events("cs_ad_log").size(), 1u);
}

// A server that stops reading for a while: the client takes what it has room for, and every
// message stays in the file until it has been written, so none is lost on the way.
TEST_F(TelemetrySession, QueuedMessagesLeaveTheFileOnlyOnceWrittenWhileTheServerStopsReadingAWhile) {
    peer.reset();
    using platform::net::testing::HostilePeer;
    std::atomic<bool> reading{false};
    HostilePeer hostile(
        [&](HostilePeer::Link& link) {
            if (!link.Accept() || !link.ReadUntil("42[\"cs_init_session\"")) return;
            link.Send(R"(42["sc_init_session",{"code":3}])");
            while (!reading && !link.Stopping()) std::this_thread::sleep_for(5ms);
            link.Drain();
        },
        /*receiveBuffer=*/16 << 10);

    // Far more than the socket's buffers and the client's queue hold together.
    constexpr std::size_t kMessages = 600;
    const std::string padding(20000, 'x');
    std::deque<std::unique_ptr<CSMessage>> queued;
    for (std::size_t i = 0; i < kMessages; ++i) {
        queued.push_back(std::make_unique<CSFCMReceivedLog>(std::to_string(i) + ":" + padding, "b", true));
    }
    ASSERT_TRUE(engine::WriteFileAtomically(fresh.Folder() / "ImportantMessage", NetManager::QueueText(queued)));
    auto host = MakeHost();
    host.options.maxPendingBytes = 1u << 20;
    StartClient(hostile.Url(), std::move(host));

    const std::string refused = "[net] 1048576 bytes already waiting; \"cs_fcm_received_log\" not emitted";
    ASSERT_TRUE(Pump(main, [&] { return logs.Count(refused) > 0; }, 20s)) << "the client's queue never filled";
    // Only what reached the socket may have left; the rest waits in the file.
    EXPECT_GT(QueueFile().size(), 0u) << "the file emptied while the server was not reading";

    reading = true;
    ASSERT_TRUE(Pump(main, [] { return NetManager::Instance().queueImportantMessage.empty(); }, 60s));
    EXPECT_EQ(QueueFile(), json::array());
    const auto arrived = [&] {
        std::set<std::string> ids;
        for (const auto& frame : hostile.Received()) {
            if (!frame.starts_with("42[\"cs_fcm_received_log\"")) continue;
            const std::string id = json::parse(frame.substr(2))[1]["messageId"];
            ids.insert(id.substr(0, id.find(':')));
        }
        return ids.size();
    };
    // The queue lets a message go once the socket has it; the server may read the last ones
    // a moment later (599 of 600 were seen at that moment once, on a loaded machine).
    Pump(main, [&] { return arrived() == kMessages; }, 30s);
    EXPECT_EQ(arrived(), kMessages);
}

TEST_F(TelemetrySession, AnImportantMessagePushedWhileTheLinkIsDownStaysQueuedForTheNextSession) {
    auto host = MakeHost();
    host.options.randomSeed = 3;
    StartClient(peer->Url(), std::move(host));
    ASSERT_TRUE(BeginSession(2));
    const int port = peer->Port();
    peer->Kill();
    // The client has to have noticed the loss first; sent earlier, the message could be handed to
    // a socket that still counts as open.
    ASSERT_TRUE(Pump(main, [] { return !NetManager::Instance().IsOnline(); }));

    CSUpdateAdLog update("s-9", "Success");
    update.Send(true);
    NetManager::Instance().PushQueue();  // as a session start racing the lost link would
    ASSERT_EQ(QueueFile().size(), 1u) << "nothing could go out, so nothing left the queue";

    peer = std::make_unique<PeerServer>(Peer([&](PeerSettings& s) { s.port = port; }));
    ASSERT_TRUE(BeginSession(2));
    // The new peer has an empty record, so this event can only be the queued message going out
    // after the second session start.
    const auto sent = WaitEvent("cs_update_ad_log");
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["sessionId"], "s-9");
    EXPECT_TRUE(Pump(main, [] { return NetManager::Instance().queueImportantMessage.empty(); }));
    EXPECT_EQ(QueueFile(), json::array());
}

TEST_F(TelemetrySession, AnInitSessionHandedOverBeforeTheConnectGoesOutOnConnectAndALateDeviceIdSendsAnother) {
    // Starting a server and dropping it yields a port that was just free, with nothing listening
    // on it until the test starts a peer there again.
    const int port = peer->Port();
    peer.reset();
    AdvertisingIdCallback pending;
    auto host = MakeHost();
    // Returning true tells the client that the id will come later. Keeping the callback lets the
    // test choose that moment, well after the connection is up.
    host.requestAdvertisingId = [&](AdvertisingIdCallback callback) {
        pending = std::move(callback);
        return true;
    };
    // Short delays make the retries find the new server quickly, since the first attempts are
    // bound to fail.
    host.options.reconnectionDelay = 50ms;
    host.options.reconnectionDelayMax = 100ms;
    StartClient("http://127.0.0.1:" + std::to_string(port) + "/publish/", std::move(host));
    CSInitSession().Send(false);  // no socket yet: held, not refused

    peer = std::make_unique<PeerServer>(Peer([&](PeerSettings& s) { s.port = port; }));
    const auto held = WaitEvent("cs_init_session");
    ASSERT_TRUE(held);
    EXPECT_EQ((*held)["deviceId"], nullptr) << "made before any device id was known";
    // Gives an unwanted second request time to arrive before the count is taken.
    main.RunFor(200ms);
    EXPECT_EQ(Events("cs_init_session").size(), 1u) << "without a device id the connect sends none of its own";

    ASSERT_TRUE(pending);
    pending("ad-id-1", true, "");
    // Number 1, because the held request is already on record as number 0. The id arriving late
    // makes the client send a second request, this time with a device id.
    const auto late = WaitEvent("cs_init_session", 1);
    ASSERT_TRUE(late);
    EXPECT_EQ((*late)["deviceId"], "ad-id-1");
    EXPECT_EQ(fresh.Store().GetString("bsdk_key_device_id"), "ad-id-1");
}

// The queue file's mended faults: no server is needed, the client is simply offline.
// Every "sc_init_session" pushes the queue; one that has not changed costs no file write (an
// fsync and a rename), however often a server repeats itself.
TEST_F(TelemetrySession, ARepeatedSessionAnswerLeavesAnUnchangedQueueFileUnwritten) {
    StartClient(peer->Url());
    ASSERT_TRUE(BeginSession(42));
    const auto file = fresh.Folder() / "ImportantMessage";
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0) << "the first session writes the (empty) queue";
    constexpr int kRepeats = 20;
    for (int i = 0; i < kRepeats; ++i) {
        peer->Command({{"cmd", "emit"}, {"name", "sc_init_session"}, {"args", {{{"code", 42}}}}});
    }
    ASSERT_TRUE(Pump(main, [&] {
        return logs.Traced("received", "SCInitSession").size() == kRepeats + 1u;
    }));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    const bool same = after.st_ino == before.st_ino && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                      after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    EXPECT_TRUE(same) << "the file was replaced";
    EXPECT_EQ(QueueFile(), json::array());
}

// A host name in a legacy encoding once made "cs_init_session" impossible to write, and the
// client never logged in, silently.
TEST_F(TelemetrySession, TextThatIsNotUtf8IsSentWithReplacementCharactersAndSaidOnce) {
    NetManager::Host host = MakeHost();
    host.info.deviceName = "desk\xFF\xFEz";
    StartClient(peer->Url(), std::move(host));
    ASSERT_TRUE(BeginSession(42)) << "the session began";
    EXPECT_EQ((*WaitEvent("cs_init_session"))["deviceName"], "desk\uFFFD\uFFFDz");
    CSInitSession().Send(false);
    ASSERT_TRUE(WaitEvent("cs_init_session", 1));
    std::size_t said = 0;
    for (const auto& line : logs.Lines()) said += line.text.find("not UTF-8") != std::string::npos;
    EXPECT_EQ(said, 1u);
}

// A flood of large messages must not grow the log by their whole size.
TEST_F(TelemetrySession, AReceivedMessageIsLoggedAsItsStartAndItsSize) {
    StartClient(peer->Url());
    ASSERT_TRUE(BeginSession(42));
    const std::string longId(200000, 'x');
    for (const std::string& id : {std::string("short"), longId}) {
        peer->Command({{"cmd", "emit"}, {"name", "sc_ad_log"}, {"args", {{{"sessionId", id}}}}});
    }
    ASSERT_TRUE(Pump(main, [&] { return logs.Traced("received", "SCAdLog").size() == 2; }));
    const std::vector<std::string> shown = logs.Traced("received", "SCAdLog");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find(R"("sessionId":"short")"), std::string::npos) << "a short one whole: " << shown[0];
    EXPECT_EQ(shown[0].find("bytes)"), std::string::npos);
    EXPECT_LE(shown[1].size(), NetManager::kLoggedMessageBytes + 64);
    EXPECT_EQ(shown[1].rfind("{", 0), 0u);
    EXPECT_TRUE(std::regex_search(shown[1], std::regex(R"(x\.\.\. \(2000[0-9]{2} bytes\)$)"))) << shown[1].substr(1000);
}

// The queue file's mended faults: no server is needed, the client is simply offline.
class ImportantMessageFile : public TelemetrySession {
protected:
    // The host is set but Start is not called, so important messages go to the queue and its file
    // without any connection attempt. The base fixture has already started a peer, which is
    // dropped here.
    void SetUp() override {
        peer.reset();
        NetManager::Instance().SetHost(MakeHost());
    }
    std::filesystem::path File() { return fresh.Folder() / "ImportantMessage"; }
};

// A file nested far deeper than anything walking it recursively could follow is refused while
// it is read, like any other damaged one, so it cannot take the stack with it at every start.
TEST_F(ImportantMessageFile, ADamagedFileIsMovedAsideAndTheNewMessageIsStillQueued) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        const char* story;
        std::string text;
    } cases[] = {
        {"cut short", R"([{"class":"CSAdLog","fields":)"},
        {"nested too deeply in a text field", R"([{"class":"CSUpdateAdLog","fields":{"sessionId":)" + deep + "}}]"},
        {"nested too deeply in a member no field takes",
         R"([{"class":"CSUpdateAdLog","fields":{"other":)" + deep + "}}]"},
        {"nested too deeply as a whole", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        // Each case needs an empty folder and an empty queue: a damaged copy from the previous
        // case would raise the count of files moved aside, and its message would still be waiting
        // in memory.
        std::filesystem::remove_all(fresh.Folder());
        std::filesystem::create_directories(fresh.Folder());
        NetManager::Instance().queueImportantMessage.clear();
        ASSERT_TRUE(engine::WriteFileAtomically(File(), c.text));
        logs.Clear();
        // Sending an important message reads the existing file before writing the new queue, which
        // is where the damage is met.
        CSUpdateAdLog("s-1", "Fail").Send(true);
        EXPECT_EQ(logs.Count("Error read file"), 1u);
        const json file = QueueFile();
        // Only the new message is in the file: nothing is salvaged from the damaged text, even
        // where its start looks like a proper entry.
        ASSERT_EQ(file.size(), 1u);
        EXPECT_EQ(file[0]["fields"]["sessionId"], "s-1");
        std::size_t aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(fresh.Folder())) {
            if (!entry.path().filename().string().starts_with("ImportantMessage.damaged-")) continue;
            ++aside;
            // The damaged text is kept byte for byte, so its contents are still there to be looked
            // at.
            EXPECT_EQ(engine::ReadFile(entry.path()), c.text);
        }
        EXPECT_EQ(aside, 1u);
    }
}

TEST_F(ImportantMessageFile, AFailedWriteKeepsTheNewerQueueInMemoryAndTheNextWriteCatchesUp) {
    CSUpdateAdLog("s-1", "Fail").Send(true);
    // The size of a file with one message, used below as the base for a limit that two messages
    // cannot fit.
    const auto size = std::filesystem::file_size(File());
    // A file-size limit makes the next replacement fail, as a full disk would.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered, because a process without privileges cannot raise its hard
    // limit again. Ten bytes of headroom are far too few for a second entry.
    small.rlim_cur = size + 10;
    setrlimit(RLIMIT_FSIZE, &small);
    logs.Clear();
    CSUpdateAdLog("s-2", "Success").Send(true);
    // The limit applies to every file the process writes, so it is lifted right after the one send
    // it was meant for, before any check can end the test early.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    bool writeFailed = false;
    for (const auto& line : logs.Lines()) writeFailed |= line.level == spdlog::level::err;
    EXPECT_TRUE(writeFailed) << "the replacement failed and said so";
    EXPECT_EQ(QueueFile().size(), 1u) << "the old file is untouched";
    // Reading again at this point would lose s-2 if the file were trusted over memory: the file
    // holds one message and the queue two.
    NetManager::Instance().ReadFile();
    EXPECT_EQ(NetManager::Instance().queueImportantMessage.size(), 2u) << "the older file did not replace it";

    CSUpdateAdLog("s-3", "Success").Send(true);
    const json file = QueueFile();
    // The whole queue is written each time, so one successful write brings the file up to date,
    // with s-2 in its place between the other two.
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[1]["fields"]["sessionId"], "s-2");
}

}  // namespace
}  // namespace telemetry_testing
