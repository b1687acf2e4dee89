/*
 * Brings up and takes down the parts a command runs on: settings, folder lock, preference store,
 * platform and engine. Each step leaves its result in a member that later steps read, so
 * StartEngine relies on LoadSettings and on a MakePlatform that succeeded. End releases everything
 * in dependency order and also runs from the destructor.
 */
#include "app/Boot.h"

#include <spdlog/spdlog.h>

#include <system_error>

#include "app/Commands.h"
#include "gameplay/PlayServices.h"
#include "menus/FrameRateReadout.h"
#include "state/Options.h"

using namespace menus;

using namespace state;

namespace app {

gameplay::ReplayClock ReplayClockOf(const PlatformChoice& choice) {
    gameplay::ReplayClock clock;
    clock.headless = choice.headless;
    // The headless options are in seconds and the replay clock in milliseconds, so a frame length
    // of 0.02 becomes 20. With a window, these fields keep their defaults.
    if (choice.headless) {
        clock.frameMs = choice.headlessOptions.frameLength * 1000;
        clock.jitterMs = choice.headlessOptions.jitter * 1000;
        clock.seed = choice.headlessOptions.seed;
    }
    return clock;
}

Boot::Boot(const std::filesystem::path& dataDir) : data(engine::DataFolder::Resolve(kDataFolderName, dataDir)) {}

Boot::~Boot() { End(); }

bool Boot::LoadSettings(const std::vector<std::string>& overrides, std::string& error, bool sayIfMissing) {
    const auto file = SettingsFile();
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link counts as existing and goes to
    // Load.
    if (std::filesystem::symlink_status(file, ignored).type() == std::filesystem::file_type::not_found) {
        // Every first start: the file is written by the first change on the options screen.
        if (sayIfMissing) spdlog::info("settings: no {} yet; using the defaults", file.string());
        stored = state::Settings{};
    } else {
        stored = state::Settings::Load(file);
    }
    settings = stored;
    for (const std::string& assignment : overrides) {
        // Stops at the first bad override; those before it stay applied to `settings`, while
        // `stored` is untouched.
        if (!settings.ApplyOverride(assignment)) {
            error = assignment;
            return false;
        }
    }
    return true;
}

bool Boot::TakeLock() {
    // Taken once, so OpenStore after TakeLock reuses the lock already held.
    if (!lock) lock.emplace(data);
    return CanUseStore(*lock);
}

bool Boot::OpenStore(bool required) {
    if (data.Ensure()) {
        if (!TakeLock()) return false;
        store = std::make_unique<engine::Preferences>(data.File(engine::Preferences::kFileName), StoreAccess(*lock));
    } else if (required) {
        return false;
    }
    // Reached without a store when the folder could not be made and was not required.
    if (!store) store = engine::Preferences::InMemory();
    engine::PlayerPrefs::SetCurrent(store.get());
    return true;
}

bool Boot::MakePlatform(const PlatformChoice& choice) {
    if (choice.headless) platform = std::make_unique<platform::headless::HeadlessPlatform>(choice.headlessOptions);
    else platform = platform::sdl::SdlPlatform::Create(choice.window);
    return platform != nullptr;
}

engine::Engine& Boot::StartEngine() {
    engine = std::make_unique<engine::Engine>(*platform);
    engine->app().dataFolder = data.Root();
    gameplay::CalibrationOf(*engine).musicLeadMs = static_cast<float>(settings.audioOffsetMs);
    gameplay::JudgeRuleOf(*engine).Set(settings.judgeAt);
    // Takes both versions, the file's own values and those with this run's overrides.
    OptionsOf(*engine).Load(stored, settings, SettingsFile());
    engine->Extension<FrameRateReadout>();
    return *engine;
}

// Harmless to call twice, as every member is empty after the first call.
void Boot::End() {
    engine.reset();
    platform.reset();
    if (store) {
        // SetCurrent hands back the previous pointer, which shows whether PlayerPrefs still used
        // this store.
        engine::Preferences* current = engine::PlayerPrefs::SetCurrent(nullptr);
        if (current != store.get()) engine::PlayerPrefs::SetCurrent(current);   // a store of someone else's
    }
    store.reset();
    lock.reset();
}

}  // namespace app
