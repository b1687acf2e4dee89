/*
 * Turns the song catalogue into finished files on disk. generate makes one task per selected song,
 * plus one for the extra sounds on a full run, and worker threads take tasks from a shared
 * counter. A song task composes a score, renders it, writes the encoded music, then derives one
 * chart per difficulty from the same score and the onsets heard in the mix. Each task fills its
 * own result slot, and the slots are joined in task order once the threads have ended, so the
 * report does not depend on scheduling.
 */
#include "content/music/Generator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "content/music/Arranger.h"
#include "content/music/ChartMaker.h"
#include "content/music/Composer.h"
#include "content/music/Jingles.h"
#include "content/music/OggEncoder.h"
#include "content/music/OnsetDetector.h"
#include "content/music/Random.h"
#include "content/music/SongPlan.h"
#include "content/music/Style.h"

namespace content::music {

namespace {

// Index 0 is the music and index d + 1 is the chart of difficulty d; makeSong relies on this
// layout.
std::vector<std::string> songPaths(const SongPlan& plan) {
    std::vector<std::string> paths{"Music/" + plan.title + ".ogg"};
    for (const auto& rule : difficultyRules())
        paths.push_back("Music/" + plan.title + "/" + std::string(rule.fileName) + ".json");
    return paths;
}

std::vector<std::string> extraPaths() {
    return {"Music/Menu.ogg",          "Sounds/scroll.ogg",     "Sounds/confirm.ogg",
            "Sounds/button.ogg",       "Sounds/goConfirm.ogg",  "Sounds/countdown3.ogg",
            "Sounds/countdown2.ogg",   "Sounds/countdown1.ogg", "Sounds/countdown0.ogg",
            "Sounds/click.ogg"};
}

// The stream serial is the low 32 bits of the path's hash, so it stays the same from run to run.
// Returns the encoded size for the report.
std::uintmax_t writeSound(const std::string& outDir, const std::string& path, const Stereo& audio) {
    // -1.2 dBFS after decoding, a little under the -1 dBFS every file must respect.
    auto bytes = encodeOggUnder(audio, static_cast<std::uint32_t>(hashName(path)), 0.87f);
    writeFileAtomically(outDir + "/" + path, bytes);
    return bytes.size();
}

std::vector<GeneratedFile> makeSong(const SongPlan& plan, const std::string& outDir) {
    const Style& style = styleNamed(plan.style);
    SongSettings settings;
    settings.seed = plan.seed;
    settings.bpm = plan.bpm;
    settings.targetSeconds = plan.targetSeconds;
    settings.gentle = plan.gentle;
    const Score score = compose(style, settings);
    const Stereo audio = renderSong(score, style, plan.seed);

    // The drum hits a chart may use must stand out of this mix, as a listener hears it.
    std::vector<float> mono(audio.frames());
    // Averaging rather than summing keeps the mono signal within the range of the channels: 0.8
    // and 0.4 give 0.6.
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (audio.left[i] + audio.right[i]);
    const std::vector<double> onsets = detectOnsetsMs(mono, kSampleRate, kChartOnsets);

    const auto paths = songPaths(plan);
    std::vector<GeneratedFile> files;
    // The encoder scales its own copy when it has to lower the peak, so `audio` is unchanged here.
    files.push_back({paths[0], writeSound(outDir, paths[0], audio)});
    std::size_t playerNotes = 0;   // each difficulty holds at least as many as the one below
    // The rules must be visited in order, because each chart is given the note count of the one
    // before it; the first gets 0.
    for (std::size_t d = 0; d < difficultyRules().size(); ++d) {
        const Chart chart = makeChart(score, onsets, difficultyRules()[d], plan.title, plan.spawnOffsetMs, plan.week, playerNotes);
        playerNotes = playerNoteCount(chart);
        const std::string json = chartJson(chart);
        writeFileAtomically(outDir + "/" + paths[d + 1], json);
        files.push_back({paths[d + 1], json.size()});
    }
    // One call prints the whole line, so songs finishing on different threads do not mix their
    // columns. The length shown is the rendered one, not the plan's target.
    std::printf("  %-18s %-9s %3d bpm %6.1f s %7.0f KB\n", plan.title.c_str(), std::string(plan.style).c_str(),
                plan.bpm, static_cast<double>(audio.frames()) / kSampleRate,
                static_cast<double>(files[0].bytes) / 1024.0);
    std::fflush(stdout);
    return files;
}

std::vector<GeneratedFile> makeExtras(const std::string& outDir) {
    std::vector<NamedSound> sounds;
    sounds.push_back(menuLoop());
    for (auto& s : interfaceSounds()) sounds.push_back(std::move(s));
    for (auto& s : countdownSounds()) sounds.push_back(std::move(s));
    std::vector<GeneratedFile> files;
    for (const auto& s : sounds) files.push_back({s.path, writeSound(outDir, s.path, s.audio)});
    return files;
}

}  // namespace

// Works from the catalogue alone, without composing or rendering, and ignores any selection of
// titles.
std::vector<std::string> resourcePaths() {
    std::vector<std::string> paths;
    for (const auto& plan : planCatalogue())
        for (auto& p : songPaths(plan)) paths.push_back(std::move(p));
    for (auto& p : extraPaths()) paths.push_back(std::move(p));
    return paths;
}

GenerateReport generate(const GenerateOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::function<std::vector<GeneratedFile>()>> tasks;
    // The tasks hold references into this vector, so it must outlive the workers and must not
    // change once tasks are made.
    const auto plans = planCatalogue();
    for (const auto& plan : plans) {
        if (!options.only.empty() && std::find(options.only.begin(), options.only.end(), plan.title) == options.only.end())
            continue;
        tasks.push_back([&plan, &options] { return makeSong(plan, options.outDir); });
    }
    // An unknown title is rejected before any thread starts, so a misspelt name leaves no partial
    // run behind.
    for (const auto& title : options.only)
        if (std::none_of(plans.begin(), plans.end(), [&](const SongPlan& p) { return p.title == title; }))
            throw std::invalid_argument("no song titled \"" + title + "\" in the catalogue");
    if (options.only.empty()) tasks.push_back([&options] { return makeExtras(options.outDir); });

    // Longest songs are not known in advance; handing out tasks one at a time balances well
    // enough with a few workers.
    std::vector<std::vector<GeneratedFile>> results(tasks.size());
    // Each index is handed out once. With three tasks and two workers, 0, 1 and 2 are each taken
    // by one worker, and both stop on reading 3 or more. Results therefore need no lock; only
    // `error` is shared for writing.
    std::atomic<std::size_t> nextTask{0};
    std::mutex errorMutex;
    std::exception_ptr error;
    auto worker = [&] {
        for (std::size_t i = nextTask++; i < tasks.size(); i = nextTask++) {
            try {
                results[i] = tasks[i]();
            } catch (...) {
                // An exception leaving a thread would end the program, so it is kept for the
                // caller. Only the first is kept, and the worker goes on with the remaining tasks.
                std::lock_guard lock(errorMutex);
                if (!error) error = std::current_exception();
            }
        }
    };
    // Eight jobs for three tasks start three workers, and zero or negative jobs start one. The
    // inner max keeps the upper bound from falling below the lower, which clamp requires.
    const int workers = std::clamp(options.jobs, 1, std::max(1, static_cast<int>(tasks.size())));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) threads.emplace_back(worker);
    // The workers use this function's locals, so all must end before the results are read or an
    // error is rethrown.
    for (auto& t : threads) t.join();
    if (error) std::rethrow_exception(error);

    GenerateReport report;
    for (auto& r : results)
        for (auto& f : r) report.files.push_back(std::move(f));
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

}  // namespace content::music
