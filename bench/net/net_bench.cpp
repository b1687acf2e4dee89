// Throughput of the Socket.IO client: events per second through a real local server, and the
// cost of turning one event into its frame and back.
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/net/SocketIoClient.h"
#include "platform/net/SocketIoProtocol.h"
#include "tests/net/NetTestSupport.h"

namespace {

using namespace platform::net;
using nlohmann::json;

// About the size and shape of a play's log message.
json LevelLog(int i) {
    return {{"level", i % 29},          {"difficulty", 2},           {"duration", 93.25},
            {"status", "WIN"},          {"where", "FreeplayScene"}, {"clientTime", 1734912000123LL + i},
            {"score", 182340},          {"deviceId", "5f0c8e2a-61b4-4d6e-9a57-0f1e2d3c4b5a"}};
}

void BM_EncodeEvent(benchmark::State& state) {
    const json args = json::array({LevelLog(7)});
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string frame = EncodeEvent("cs_level_log", args);
        bytes += frame.size();
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_EncodeEvent);

void BM_DecodeEvent(benchmark::State& state) {
    const std::string frame = EncodeEvent("sc_client_config", json::array({LevelLog(7)}));
    const std::string_view text = std::string_view(frame).substr(1);
    for (auto _ : state) {
        auto packet = DecodeSocketPacket(text, nullptr);
        auto event = ParseEvent(*packet, nullptr);
        benchmark::DoNotOptimize(event);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeEvent);

// One iteration: a batch of emits from this thread, then a marker event; the time runs until
// the server reports the marker, so every event of the batch has arrived.
void BM_EmitToLocalServer(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    testing::PeerSettings settings;
    settings.quiet = true;
    testing::PeerServer peer(settings);
    std::atomic<bool> connected{false};
    SocketIoClient client(peer.Url(), SocketIoOptions{}, PostFunction{});
    client.On(ClientEvent::Connect, [&](const SocketIoEvent&) { connected = true; });
    client.Open();
    for (int i = 0; i < 1000 && !connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!connected) {
        state.SkipWithError("could not connect to the local server");
        return;
    }
    const json log = LevelLog(3);
    int round = 0;
    std::int64_t refused = 0;
    for (auto _ : state) {
        const auto start = testing::Clock::now();
        for (int i = 0; i < batch; ++i) refused += client.Emit("cs_level_log", log) ? 0 : 1;
        client.Emit("bench_flush", round);
        const auto flushed = peer.WaitFor([round](const json& line) {
            return line.value("name", "") == "bench_flush" && line["args"] == json::array({round});
        });
        if (!flushed) {
            state.SkipWithError("the server never saw the batch");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(testing::Clock::now() - start).count());
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_EmitToLocalServer)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
