#pragma once
// Settings of one installation: where telemetry goes, the ad network's keys and behaviour, the
// window and the audio offset. They come from "settings.json" in the data folder, then from
// command-line overrides ("name=value"), last one wins.
//
//   Settings                 the values, each with its default
//   Settings::Load           defaults, then a settings file
//   Settings::Set / ApplyOverride   one value from text, as the command line gives it
//   Settings::Fields         the table of names, for --help and for the file's documentation
//
// No key or address is built in: the keys and the telemetry URL default to empty strings and
// the code using them treats empty as "not configured" (no ads initialised with a key, no
// telemetry connection). The integrator supplies real values through the file or the flags.
//
// settings.json example:
//   {"telemetryUrl": "http://127.0.0.1:3000/publish/", "adAppKeyAndroid": "0a1b2c3d",
//    "gameId": "17", "adFillRate": 0.8, "windowWidth": 540, "windowHeight": 960}
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace state {

struct Settings {
    static constexpr std::string_view kFileName = "settings.json";

    std::string telemetryUrl;          // "telemetryUrl": server URL; empty = telemetry off
    std::string adAppKeyAndroid;       // "adAppKeyAndroid": ad network application key
    std::string adAppKeyIos;           // "adAppKeyIos"
    std::string gameId = "-1";         // "gameId": the game's id at the publisher
    double adLoadDelay = 1.0;          // "adLoadDelay": seconds until a requested ad is ready
    double adFillRate = 1.0;           // "adFillRate": 0..1, share of requests that get an ad
    double adLength = 5.0;             // "adLength": seconds an ad stays on screen
    int windowWidth = 540;             // "windowWidth": pixels
    int windowHeight = 960;            // "windowHeight": pixels
    int audioOffsetMs = 0;             // "audioOffsetMs": ms the music starts ahead of the notes, -1000..1000
    bool fullscreen = false;           // "fullscreen"
    double musicVolume = 1.0;          // "musicVolume": 0..1, times each music source's own volume
    double effectsVolume = 1.0;        // "effectsVolume": 0..1, the same for every other sound
    bool pauseOnFocusLoss = true;      // "pauseOnFocusLoss": a play pauses when the window loses focus
    bool resumeCountdown = true;       // "resumeCountdown": 3, 2, 1 before a resumed play goes on
    // "laneKeys": two key names per lane, lanes in order ("A", "Left", "S", "Down", ...);
    // "padButtons": three controller buttons per lane likewise. Names as engine/Keys.h gives.
    std::vector<std::string> laneKeys{"A", "Left", "S", "Down", "W", "Up", "D", "Right"};
    std::vector<std::string> padButtons{"PadLeft", "PadX", "PadLeftShoulder", "PadDown", "PadA", "PadLeftTrigger",
                                        "PadUp", "PadY", "PadRightTrigger", "PadRight", "PadB", "PadRightShoulder"};
    int audioBufferFrames = 512;       // "audioBufferFrames": frames per audio device buffer, 64..16384
    std::string judgeAt = "press";     // "judgeAt": "press" (at its own moment) or "frame" (the handling frame)
    // "debugKeys": testers' shortcuts in play, off for players: letting go of Space ends the song
    // at once, judged as it stands (a win while the health bar is above 0, its best score kept).
    bool debugKeys = false;
    // "maxFps": frames a second in a play and the calibration screen (the menus keep 30):
    // 30..1000, or 0 for the display's refresh where the renderer can wait for it (else no cap).
    int maxFps = 60;
    bool showFps = false;              // "showFps": the frame rate and frame time in a corner
    // The player's play options. "scrollSpeed": the notes fall this many times as fast as the
    // chart's own speed (its grades stay the same in time); "downscroll": the targets at the top
    // and the notes rising to them; "noFail": an empty health bar does not end the play, and
    // such a play keeps no best score and pays no coins.
    double scrollSpeed = 1.0;
    bool downscroll = false;
    bool noFail = false;

    // Defaults, then every recognised value of `file`. A missing or malformed file gives the
    // defaults and one logged warning; a bad or unknown entry is skipped with a warning and
    // the rest of the file still applies.
    static Settings Load(const std::filesystem::path& file);
    // Writes every value to `file`, replacing it atomically (engine/DataFolder.h). Entries of
    // the file that are not settings are kept as they were. False, with a logged error, when
    // it cannot be written; the old file is then untouched.
    bool Save(const std::filesystem::path& file) const;

    // Sets one value from its text ("540", "0.8", "true", "http://..."). False, with a logged error,
    // for an unknown name or a value of the wrong kind or out of range; nothing changes then.
    bool Set(std::string_view name, std::string_view text);
    // "name=value", as given to the command line's --set.
    bool ApplyOverride(std::string_view assignment);

    struct Field {
        std::string_view name;
        std::string_view help;
    };
    static std::span<const Field> Fields();

    bool operator==(const Settings&) const = default;
};

}  // namespace state
