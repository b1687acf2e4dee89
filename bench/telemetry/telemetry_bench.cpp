// Telemetry client costs: encoding a message (field list to JSON, then the event frame),
// reading a server message back, the map decoder, and level logs per second through LogManager
// to the real Socket.IO server on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <random>

#include "engine/Preferences.h"
#include "platform/net/SocketIoProtocol.h"
#include "telemetry/Telemetry.h"
#include "tests/net/NetTestSupport.h"

using namespace state;

namespace {

using namespace BrambleSDK;
using nlohmann::json;
namespace testing = platform::net::testing;

// The client's log lines are formatted as in the game and then discarded, so the figures are
// the client's and not the terminal's.
void QuietLogs() {
    static const bool done = [] {
        auto logger = std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
        logger->set_level(spdlog::level::info);
        spdlog::set_default_logger(logger);
        return true;
    }();
    (void)done;
}

void BM_EncodeLevelLog(benchmark::State& state) {
    CSLevelLog log(3, "normal", 83, "pass", "storymode");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string frame = platform::net::EncodeEvent(
            log.GetEvent(), json::array({fields::Convert<json>(log.ToJson())}));
        bytes += frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_EncodeLevelLog);

void BM_EncodeInitSession(benchmark::State& state) {
    auto store = engine::Preferences::InMemory();
    engine::PlayerPrefs::SetCurrent(store.get());
    CSInitSession init;
    engine::PlayerPrefs::SetCurrent(nullptr);
    for (auto _ : state) {
        const std::string text = init.ToJson().dump();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeInitSession);

void BM_ReadClientConfig(benchmark::State& state) {
    const json argument = json::parse(
        R"({"logAd":true,"logLevel":true,"logInapp":false,"logResource":true,"logTimeLoadGame":true,)"
        R"("logSessionMode":false,"updateAccount":true,"status":0,"message":"Success","timeServer":1700000000000})");
    for (auto _ : state) {
        SCClientConfig config;
        config.FromJson(argument);
        benchmark::DoNotOptimize(config.logAd);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadClientConfig);

void BM_DecodeRemoteConfigMap(benchmark::State& state) {
    const json map = json::parse(R"({"coinUpdateLevelBase":"2.5","other":1,"more":[1,2,3]})");
    for (auto _ : state) {
        RemoteConfigData data;
        DictionaryUtils::Decode(data, map);
        benchmark::DoNotOptimize(data.coinUpdateLevelBase);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeRemoteConfigMap);

// One iteration: a batch of level logs through LogManager (switch check, message, three log
// lines, encoding, emit), then a marker; the time runs until the server reports the marker,
// so every log of the batch has arrived.
void BM_LevelLogsToLocalServer(benchmark::State& state) {
    QuietLogs();
    const int batch = static_cast<int>(state.range(0));
    auto store = engine::Preferences::InMemory();
    engine::PlayerPrefs::SetCurrent(store.get());
    testing::PeerSettings settings;
    settings.quiet = true;
    testing::PeerServer peer(settings);
    testing::MainQueue main;
    NetManager::Host host;
    host.post = main.Poster();
    host.requestAdvertisingId = [](AdvertisingIdCallback) { return false; };
    NetManager::Instance().SetHost(host);
    NetManager::Instance().Start(peer.Url());
    const bool connected = main.RunUntil([] {
        return NetManager::Instance().manager && NetManager::Instance().manager->IsConnected();
    });
    peer.Command({{"cmd", "emit"}, {"name", "sc_init_session"}, {"args", {{{"code", 1}}}}});
    if (!connected || !main.RunUntil([] { return NetManager::Instance().IsOnline(); })) {
        state.SkipWithError("no session with the local server");
        NetManager::Destroy();
        return;
    }
    // The server counts every event it has seen, the handshake's too: start from its count now.
    NetManager::Instance().manager->Emit("bench_flush", -1);
    const auto baseline = peer.WaitFor([](const json& line) {
        return line.value("name", "") == "bench_flush" && line["args"] == json::array({-1});
    });
    if (!baseline) {
        state.SkipWithError("the server never saw the first marker");
        NetManager::Destroy();
        return;
    }
    const std::int64_t seenBefore = (*baseline)["count"].get<std::int64_t>();
    int round = 0;
    for (auto _ : state) {
        const auto start = testing::Clock::now();
        for (int i = 0; i < batch; ++i) {
            LogManager::LogLevel(i % 29, LevelDifficulty::Normal, 83, PassLevelStatus::Pass, "storymode");
        }
        NetManager::Instance().manager->Emit("bench_flush", round);
        const auto flushed = peer.WaitFor([round](const json& line) {
            return line.value("name", "") == "bench_flush" && line["args"] == json::array({round});
        });
        if (!flushed) {
            state.SkipWithError("the server never saw the batch");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(testing::Clock::now() - start).count());
        if ((*flushed)["count"].get<std::int64_t>() != seenBefore + static_cast<std::int64_t>(round + 1) * (batch + 1)) {
            state.SkipWithError("the server saw another number of events than were sent");
            break;
        }
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * batch);
    NetManager::Destroy();
    engine::PlayerPrefs::SetCurrent(nullptr);
}
BENCHMARK(BM_LevelLogsToLocalServer)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
