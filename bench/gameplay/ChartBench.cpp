// Reading a 5 MB chart: the song reader against a bare parse of the same text into a JSON tree.
// The reader walks the parser's events and keeps only the notes, so it should cost no more than
// the tree; the goal is at most 1.5 times the bare parse.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>
#include <string>

#include "gameplay/SongReader.h"

using namespace gameplay;

namespace {

// A chart shaped like the game's: sections of up to 16 notes with the members a chart editor
// writes, times rising through the song, lanes 0 to 7, some holds.
std::string GenerateChart(std::size_t targetBytes) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> lane(0, 7), count(4, 16), hold(0, 3);
    std::uniform_real_distribution<double> step(50.0, 400.0), length(100.0, 900.0);
    std::string text = R"({"song":{"song":"Bench Song","needsVoices":true,"speed":2.6,"bpm":150,)"
                       R"("player1":"guide","player2":"rook","notes":[)";
    double time = 0;
    bool firstSection = true;
    char entry[96];
    while (text.size() < targetBytes) {
        if (!firstSection) text += ',';
        firstSection = false;
        text += R"({"lengthInSteps":16,"bpm":150,"changeBPM":false,"typeOfSection":0,"mustHitSection":)";
        text += (random() & 1) ? "true" : "false";
        text += R"(,"sectionNotes":[)";
        const int notes = count(random);
        for (int i = 0; i < notes; ++i) {
            time += step(random);
            const double held = hold(random) == 0 ? length(random) : 0.0;
            std::snprintf(entry, sizeof entry, "%s[%.3f,%d,%.3f]", i ? "," : "", time, lane(random), held);
            text += entry;
        }
        text += "]}";
    }
    text += "]}}";
    return text;
}

const std::string& Chart() {
    static const std::string chart = GenerateChart(5u << 20);
    return chart;
}

void SongReaderRead(benchmark::State& state) {
    const std::string& text = Chart();
    std::size_t notes = 0;
    for (auto _ : state) {
        SongReadResult result = SongReader::ParseSongData(text, "bench");
        if (!result) state.SkipWithError(result.Message().c_str());
        notes = result.song->notes.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["notes"] = static_cast<double>(notes);
}

void BareParse(benchmark::State& state) {
    const std::string& text = Chart();
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(SongReaderRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BareParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
