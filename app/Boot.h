#pragma once
// The start-up the game, `play` and `calibrate` share, in the order it must run and with the
// parts it leaves behind:
//
//   Boot::Boot           the data folder (--data-dir, else the player's default)
//   LoadSettings         settings.json as it is (`stored`) and with the run's --set on top
//                        (`settings`); false for an override that is not a setting
//   TakeLock             the folder's lock alone, for a command that writes settings.json but
//                        opens no store; false when another copy holds the folder
//   OpenStore            the folder's lock, then the preference store behind it: read-write
//                        with the lock, read-only where no lock can be had; false when another
//                        copy holds the folder. Made current for PlayerPrefs.
//   MakePlatform         headless (a virtual clock) or the window, from the command's choices
//   StartEngine          the engine on that platform, the play settings applied (the audio
//                        offset, the judging moment) and the player's options loaded
//
// Each command runs the steps it needs and keeps its own order: `calibrate` opens no store,
// `play` opens its store only once the song is known to be playable. The parts end in reverse
// (the engine before the platform, the store before the lock it writes under); `End` does it
// explicitly for a caller that must end them earlier than its Boot.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DataFolder.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "gameplay/Replay.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"
#include "state/Settings.h"

namespace app {

struct PlatformChoice {
    bool headless = false;
    platform::headless::HeadlessOptions headlessOptions;
    platform::sdl::SdlPlatformConfig window;
};

// The clock a replay made on this platform names (gameplay/Replay.h).
gameplay::ReplayClock ReplayClockOf(const PlatformChoice& choice);

class Boot {
public:
    explicit Boot(const std::filesystem::path& dataDir);
    ~Boot();
    Boot(const Boot&) = delete;
    Boot& operator=(const Boot&) = delete;

    // A missing settings.json (every first start) is the defaults, said in an info line when
    // `sayIfMissing`; one that cannot be read is the defaults with a warning. `error` names the
    // first override that is not a setting.
    bool LoadSettings(const std::vector<std::string>& overrides, std::string& error, bool sayIfMissing = true);
    // False when another copy holds the folder (logged); true also where no lock can be had
    // (a read-only folder, logged: nothing will be saved).
    bool TakeLock();
    // False when another copy holds the folder (logged). `required`: a folder that cannot be
    // made fails too; otherwise the store is then an in-memory one.
    bool OpenStore(bool required);
    bool MakePlatform(const PlatformChoice& choice);
    engine::Engine& StartEngine();
    // The engine, the platform and then the store (PlayerPrefs no longer points at it).
    void End();

    engine::DataFolder data;
    state::Settings stored;     // settings.json as it is
    state::Settings settings;   // with this run's overrides
    std::optional<engine::DataFolderLock> lock;   // outlives the store, which may write as it closes
    std::unique_ptr<engine::Preferences> store;
    std::unique_ptr<engine::IPlatform> platform;
    std::unique_ptr<engine::Engine> engine;

    std::filesystem::path SettingsFile() const { return data.File(state::Settings::kFileName); }
};

}  // namespace app
