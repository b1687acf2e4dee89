#pragma once
// Replays: every press and lift of a play, with what it takes to judge them again the same way.
//
//   ReplayEvent     one press or lift: its lane, its song time as the judge saw it, and the song
//                   time of the frame that handed it over (the frame a playback hands it over in)
//   ReplayFile      the chart's identity (a hash of its bytes and where it came from), the
//                   settings the judge reads, the clock the play ran on, and the events
//   ToText / ParseReplay   the file's JSON text and back; a text that is not a whole, sane
//                   replay is refused with a reason, never half-read
//   ChartHash       the hash a replay names its chart by
//   ReplayShelf     engine.Extension<ReplayShelf>(): where finished plays leave their replays
//                   (replays/ in the data folder, the newest kKeep kept) and the replay a play
//                   screen is to play back instead of reading the player's keys
//
// A play is judged from its presses' song times, but also from what the frames between them
// did (a note missed at a fixed step, a hold summed frame by frame), so a playback reproduces a
// play exactly when it runs on the same clock: a headless play's frames are its frame length,
// jitter and seed, which the replay keeps. A play made in the window is played back on a steady
// 60 frames a second, each event handed over in the first frame at or after its own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"

namespace gameplay {

struct ReplayEvent {
    int lane = 0;
    bool down = false;    // a press; else a lift
    double ms = 0;        // the song time it was judged at
    double frameMs = 0;   // the song time of the frame that handled it
    bool operator==(const ReplayEvent&) const = default;
};

// The settings a play's judging depends on, as the play used them.
struct ReplayJudging {
    bool judgeAtPress = true;   // judgeAt "press"; else "frame"
    float musicLeadMs = 0;      // the audio offset
    double scrollSpeed = 1;
    bool noFail = false;
    bool downscroll = false;
    bool operator==(const ReplayJudging&) const = default;
};

// The frames the play ran on.
struct ReplayClock {
    bool headless = false;       // a virtual clock: its frames can be made again exactly
    double frameMs = 1000.0 / 60.0;
    double jitterMs = 0;
    std::uint32_t seed = 1;
    int screenWidth = 768, screenHeight = 1366;
    bool operator==(const ReplayClock&) const = default;
};

struct ReplayFile {
    static constexpr int kVersion = 1;
    // The chart: the hash of its file's bytes, and the song and difficulty it came from, either
    // the catalogue's (week, song, difficulty indices) or a song folder of the player's with the
    // name of its chart.
    std::string chartHash;
    std::string title;
    int week = 0, song = 0, difficulty = 0;
    std::string songDir;        // empty for a catalogue song
    std::string difficultyName;
    int mode = 1;               // GameConfig::SelectingMode: 0 story, 1 freeplay, -1 trial
    bool tutorial = false;
    ReplayJudging judging;
    ReplayClock clock;
    double wallSeconds = 0;     // how long the play took on the wall clock, to its stop
    std::vector<ReplayEvent> events;
    bool operator==(const ReplayFile&) const = default;
};

// Larger files are refused unread: a four-minute chart's replay is a few hundred kilobytes.
inline constexpr std::size_t kMaxReplayBytes = 32u << 20;

std::string ToText(const ReplayFile& replay);
// The replay, or nothing with the reason in `reason`.
std::optional<ReplayFile> ParseReplay(std::string_view text, std::string& reason);
// The replay file at `file`, read and parsed, or nothing with the reason.
std::optional<ReplayFile> ReadReplay(const std::filesystem::path& file, std::string& reason);

// "fnv1a64:" and 16 hex digits of the bytes: enough to notice a chart that changed.
std::string ChartHash(std::string_view bytes);
// The hash of a chart file, or nothing when it cannot be read.
std::optional<std::string> ChartFileHash(const std::filesystem::path& file);

class ReplayShelf : public engine::IEngineExtension {
public:
    static constexpr std::string_view kFolder = "replays";
    // The newest this many replays are kept; writing one more removes the oldest.
    static constexpr int kKeep = 50;

    explicit ReplayShelf(engine::Engine& engine);

    // The clock this engine's plays run on (the host says: only it knows its frames).
    ReplayClock clock;
    // Where the wall time of a play is counted from, in WallNow's seconds: the host's start
    // when it says (`play` counts its whole run), else the play screen's creation.
    std::optional<double> wallStart;
    static double WallNow();
    // The player's song folder as the host named it (`play --song-dir DIR`), so the replay's
    // report names it the same; empty: the chart's folder.
    std::string songDirName;
    // False: finished plays leave no replay (a practice run, a playback).
    bool recording = true;
    // The replay the next play screen plays back instead of the player's input; none for a
    // play of the player's own.
    std::optional<ReplayFile> playback;
    // The last replay written (or the one playback was built from), for "watch" on a result.
    std::optional<ReplayFile> last;
    std::filesystem::path lastFile;

    // Writes `replay` into the data folder and keeps it as `last`. A failed write (a full disk,
    // a folder that cannot be written) is logged and changes nothing else: the play goes on.
    bool Keep(ReplayFile replay);

private:
    void Prune(const std::filesystem::path& folder) const;
    engine::Engine& engine_;
};

inline ReplayShelf& ReplayShelfOf(engine::Engine& engine) { return engine.Extension<ReplayShelf>(); }

}  // namespace gameplay
