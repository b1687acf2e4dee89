// The freeplay trial's ad log on the wire: the real ad log, telemetry client and Socket.IO server
// (tests/peers/server.js), as the server receives it.
#include "sumup_fixture.h"

#include <thread>

#include "menus/FreeplaySceneMediator.h"
#include "telemetry/Telemetry.h"
#include "tests/net/NetTestSupport.h"

using namespace menus;

using platform::net::testing::PeerServer;
using sumup_test::FlowGame;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Frames with a little wall-clock time between them, for as long as the network needs.
template <class F>
bool FramesUntil(FlowGame& game, F done) {
    // Real time, not the game's virtual clock: the server answers over a real connection, however
    // many frames have run. On the deadline the wait returns false, and the caller's assertion
    // ends the test.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        game.Frame();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The first event of that name the server has received, or nothing if none has arrived yet, which
// lets the waits poll it.
std::optional<json> Event(PeerServer& peer, const std::string& name) {
    for (const auto& line : peer.Lines("event")) {
        if (line["name"] == name) return line;
    }
    return std::nullopt;
}

}  // namespace

TEST(FreeplayTelemetry, ATrialsAdLogReachesTheServerWithAnEmptyPlacementNotNull) {
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    // Declared after the game, so it is destroyed first, also when an assertion returns early. The
    // network manager's host keeps a pointer to the engine's main-thread queue and must not
    // outlive it.
    struct StopTelemetry {
        ~StopTelemetry() {
            BrambleSDK::NetManager::Destroy();
            BrambleSDK::AccountManager::Destroy();
        }
    } stop;
    game.Enter("FreeplayScene");
    game.engine().Extension<BrambleSDK::Advertising::AdServices>().log = {};  // the real ad log

    PeerServer peer;
    BrambleSDK::NetManager::Host host;
    // Tasks go to the engine's main-thread queue, so the waits below have to keep running frames
    // for them to be handled.
    host.post = [queue = &game.engine().mainThread()](std::function<void()> task) { queue->Post(std::move(task)); };
    host.requestAdvertisingId = [](BrambleSDK::AdvertisingIdCallback) { return false; };
    auto& net = BrambleSDK::NetManager::Instance();
    net.SetHost(std::move(host));
    net.Start(peer.Url());
    // The session opens in order: the client announces itself, the server's reply is sent only
    // after that has arrived, and the click waits until the client counts as online.
    ASSERT_TRUE(FramesUntil(game, [&] { return Event(peer, "cs_init_session").has_value(); }));
    peer.Command({{"cmd", "emit"}, {"name", "sc_init_session"}, {"args", {{{"code", 5}}}}});
    ASSERT_TRUE(FramesUntil(game, [&] { return net.IsOnline(); }));

    auto* item = game.Find("3 1")->GetComponent<ItemMediator>();
    ASSERT_NE(item, nullptr);
    item->OnTryClick();
    ASSERT_TRUE(FramesUntil(game, [&] { return Event(peer, "cs_ad_log").has_value(); }));
    const json ad = *Event(peer, "cs_ad_log");
    // Checked twice: the parsed argument must be an empty string, and the raw text must carry it
    // as such, so neither a null nor a missing field passes.
    EXPECT_EQ(ad["args"][0]["adWhere"], "");
    EXPECT_NE(ad["raw"].get<std::string>().find(R"("adWhere":"")"), std::string::npos) << ad["raw"];
    EXPECT_EQ(ad["args"][0]["level"], 0);
}
