#pragma once
// The shipped chart with the most notes per second of its span: what the play benchmarks run.
#include <string>

#include "engine/Resources.h"
#include "gameplay/SongReader.h"
#include "state/Catalogue.h"
#include "state/GameConfig.h"

namespace bench {

inline constexpr const char* kDifficulties[4] = {"easy", "normal", "hard", "alt"};

struct ChartPick {
    int week = 0, song = 0, difficulty = 0;
    double notesPerSecond = 0;
    std::string title;
};

inline const ChartPick& DensestChart() {
    static const ChartPick pick = [] {
        ChartPick best;
        const auto root = engine::Resources::DefaultRoot();
        for (int w = 0; w < static_cast<int>(state::catalogue::kWeeks.size()); ++w)
            for (int s = 0; s < state::catalogue::kWeeks[w].songCount; ++s)
                for (int d = 0; d < 4; ++d) {
                    const std::string title(state::catalogue::kWeeks[w].songs[s].title);
                    const auto read = gameplay::SongReader::ReadFromJsonFile(root / "Music" / title / (std::string(kDifficulties[d]) + ".json"));
                    if (!read || read.song->notes.empty()) continue;
                    const double span = read.song->notes.back().time / 1000.0;
                    const double rate = span > 0 ? read.song->notes.size() / span : 0;
                    if (rate > best.notesPerSecond) best = {w, s, d, rate, title};
                }
        return best;
    }();
    return pick;
}

// Points the game's selection at a picked chart, as the story screen would, without a tutorial.
inline void SelectChart(const ChartPick& pick) {
    state::GameConfig::Reset();
    state::GameConfig::SelectingMode = 1;
    state::GameConfig::SelectingWeek = pick.week;
    state::GameConfig::SelectingSong = pick.song;
    state::GameConfig::SelectingDifficult = pick.difficulty;
    state::GameConfig::_showTutorial = 0;
    state::GameConfig::CurrentReward = 0;
}

}  // namespace bench
