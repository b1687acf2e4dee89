// The browser page's entry: the same game as the desktop program, its frames driven by the
// browser's animation callback. The page (index.html) turns the host's settings.json beside it
// into --set name=value, and its own address into --address-set name=value (?set=) and
// --address-autoplay MODE (?autoplay=). Anyone can send a player a link, so the address may
// choose only what is harmless to that player (how the play sounds and is driven for a demo or
// a test); where telemetry goes, the ad keys and the like are the host's. A value the address
// may not choose, or cannot be read, is left out with a notice on the page, never a blank page.
//
// Before the first frame the data folder is read back from IndexedDB; after every frame a
// changed folder is written back, so coins and progress outlive a reload or a closed tab.
// Each play that ends is logged on the console as "arrowfall result " and the JSON that
// `arrowfall play --json` prints. For the page's scripts (and the browser tests),
// `arrowfall_probe(name)` tells where a named object is on the canvas and what its label says,
// and `arrowfall_hittable_lanes()` which lanes have an arrow of the player's in reach.
#include <CLI/CLI.hpp>
#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ConsoleLog.h"
#include "app/GameAutoplay.h"
#include "app/Game.h"
#include "app/PlayReport.h"
#include "engine/Engine.h"
#include "engine/Packages.h"
#include "engine/SongClock.h"
#include "state/Settings.h"
#include "engine/UI.h"
#include "gameplay/Autoplay.h"
#include "gameplay/NoteItem.h"
#include "gameplay/PlaySceneMediator.h"
#include "gameplay/SongChoice.h"
#include "platform/sdl/Letterbox.h"
#include "platform/web/WebPage.h"
#include "state/GameConfig.h"
#include "state/SceneNames.h"

using namespace gameplay;

using namespace state;

namespace {

constexpr const char* kDataFolder = "/data";

// Watches the play screen from outside: a play that has not stopped arms it, its stop is
// reported once. Nothing is held between frames but these flags, so a play screen that
// goes away leaves nothing dangling.
class ResultLog {
public:
    void AfterFrame(engine::Engine& engine, const PlaySceneMediator* play) {
        if (!play) {
            armed_ = false;
            return;
        }
        if (!play->result.stopped) {
            if (!armed_) started_ = std::chrono::steady_clock::now();
            armed_ = true;
            return;
        }
        if (!armed_) return;
        armed_ = false;
        const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        nlohmann::ordered_json which;
        std::string difficulty;
        if (const gameplay::PlayerSongChoice* own = gameplay::PlayerSongOf(engine)) {
            which["songDir"] = own->chartFile.parent_path().string();
            difficulty = own->difficulty;
        } else {
            which["week"] = GameConfig::SelectingWeek;
            which["song"] = GameConfig::SelectingSong;
            difficulty = GameConfig::ListMode.at(static_cast<std::size_t>(GameConfig::SelectingDifficult));
        }
        const auto report = app::PlayReport(std::move(which), play->songName, difficulty, play->result, wallSeconds);
        platform::web::ConsoleLine("arrowfall result " + report.dump());
    }

private:
    bool armed_ = false;
    std::chrono::steady_clock::time_point started_;
};

// The settings a link may choose: none of them sends anything anywhere or is saved by itself.
constexpr std::array<std::string_view, 8> kAddressSettings{
    "audioOffsetMs", "musicVolume", "effectsVolume", "pauseOnFocusLoss",
    "resumeCountdown", "laneKeys", "judgeAt", "audioBufferFrames",
};

// The address's own choices, each checked before the game sees it.
struct AddressChoices {
    std::vector<std::string> settings;   // name=value
    std::string autoplay;
};

// The page's notice line, for a choice of the address that was left out.
void PageNotice(const std::string& text) {
    spdlog::warn("{}", text);
    EM_ASM({ if (Module.arrowfallNotice) Module.arrowfallNotice(UTF8ToString($0)); }, text.c_str());
}

// The address's choices the game may take; each one it may not is reported and dropped.
void TakeAddressChoices(const AddressChoices& address, app::GameOptions& options) {
    for (const std::string& assignment : address.settings) {
        const auto equals = assignment.find('=');
        const std::string name = assignment.substr(0, std::min(equals, assignment.size()));
        const bool allowed = std::find(kAddressSettings.begin(), kAddressSettings.end(), name) != kAddressSettings.end();
        state::Settings scratch;
        if (equals == std::string::npos || name.empty()) {
            PageNotice("ignored ?set=" + assignment + ": a setting is written name=value");
        } else if (!allowed) {
            PageNotice("ignored ?set=" + assignment + ": \"" + name + "\" is not a setting a link can choose");
        } else if (!scratch.ApplyOverride(assignment)) {
            PageNotice("ignored ?set=" + assignment + ": not a value " + name + " takes");
        } else {
            options.settings.push_back(assignment);
        }
    }
    if (address.autoplay.empty()) return;
    if (AutoplayMode::Parse(address.autoplay)) options.autoplay = address.autoplay;
    else PageNotice("ignored ?autoplay=" + address.autoplay + ": not one of " + app::AutoplayModes());
}

// clang-format off
// 0 here, 1 coming, 2 given up: what the page's package keeper (page.js) says. A page without
// one (an older page, a test's) has every package preloaded.
EM_JS(int, arrowfall_require_package, (const char* name, const char* label), {
    var packages = Module.arrowfallPackages;
    return packages ? packages.require(UTF8ToString(name), UTF8ToString(label)) : 0;
});
// clang-format on

engine::PackageState RequirePackage(const std::string& name, const std::string& label) {
    switch (arrowfall_require_package(name.c_str(), label.c_str())) {
        case 0: return engine::PackageState::Here;
        case 2: return engine::PackageState::GivenUp;
        default: return engine::PackageState::Coming;
    }
}

struct Page {
    app::GameOptions options;
    std::unique_ptr<app::GameRun> run;
    ResultLog results;
};

Page page;

const PlaySceneMediator* ActivePlay() {
    engine::GameObject* screen = page.run ? page.run->Engine().FindObject(state::scene_names::kPlay) : nullptr;
    return screen ? screen->GetComponent<PlaySceneMediator>() : nullptr;
}

// While a play runs, each frame's song clock and the moment it was read, in the page's own
// milliseconds (performance.now(), the clock of every event's timeStamp), go to
// Module.arrowfallClock (the last 4000): what the song time of any moment of a play was, for
// the timing benchmark to hold the judged presses against.
void KeepClockSample(engine::Engine& engine) {
    const auto& clock = engine.Extension<engine::SongClock>();
    if (!clock.Running()) return;
    const double read = clock.PlatformTimeAt(clock.Now());   // the frame's start
    const double sinceRead = engine.platform().Now() - read;
    EM_ASM({
        var kept = Module.arrowfallClock || (Module.arrowfallClock = []);
        kept.push([performance.now() - $0 * 1000, $1]);
        if (kept.length > 4000) kept.splice(0, kept.length - 4000);
    }, sinceRead, clock.Now());
}

void PageFrame() {
    const double start = emscripten_get_now();
    const bool going = page.run->Frame();
    if (going) page.results.AfterFrame(page.run->Engine(), ActivePlay());
    if (going && ActivePlay()) KeepClockSample(page.run->Engine());
    platform::web::AfterFrame(emscripten_get_now() - start);
    if (going) return;
    emscripten_cancel_main_loop();
    page.run.reset();
    platform::web::AfterFrame(0);   // what the end wrote goes to IndexedDB too
    platform::web::ConsoleLine("arrowfall: the game has ended");
}

void StartGame() {
    page.run = app::GameRun::Start(page.options);
    if (!page.run) {
        platform::web::ConsoleLine("arrowfall: the game could not start");
        PageNotice("The game could not start: the browser's console says why.");
        return;
    }
    // A player's own song is in the data folder, never in a package.
    page.run->Engine().Extension<engine::ContentPackages>().require = [](const std::string& name, const std::string& label) {
        if (page.run && gameplay::PlayerSongOf(page.run->Engine())) return engine::PackageState::Here;
        return RequirePackage(name, label);
    };
    // 0 frames per second: the browser's animation frames, one per display refresh.
    emscripten_set_main_loop(PageFrame, 0, false);
}

// The first active object called `name` under `parent`, at any depth.
engine::GameObject* FindUnder(engine::GameObject& parent, std::string_view name) {
    for (engine::Transform* child : parent.transform.children()) {
        engine::GameObject& object = child->gameObject();
        if (!object.activeInHierarchy()) continue;
        if (object.name == name) return &object;
        if (engine::GameObject* found = FindUnder(object, name)) return found;
    }
    return nullptr;
}

// "Name", or "Parent/Name" for one of the many objects of a name (each freeplay row's buttons).
engine::GameObject* FindByPath(engine::Engine& engine, std::string_view path) {
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return engine.FindObject(path);
    engine::GameObject* parent = engine.FindObject(path.substr(0, slash));
    return parent ? FindUnder(*parent, path.substr(slash + 1)) : nullptr;
}

}  // namespace

// {"found":false}, or {"found":true,"active":B,"x":X,"y":Y[,"text":T]} with the object's
// position in the canvas's own pixels (its drawing buffer, before CSS scaling). `name` is an
// object's name or "Parent/Name".
extern "C" EMSCRIPTEN_KEEPALIVE const char* arrowfall_probe(const char* name) {
    static std::string answer;
    nlohmann::json out{{"found", false}};
    engine::GameObject* object = page.run ? FindByPath(page.run->Engine(), name) : nullptr;
    if (object) {
        engine::Engine& engine = page.run->Engine();
        engine::IPlatform& platform = engine.platform();
        const auto box = platform::sdl::Letterbox::Fit(platform.ScreenWidth(), platform.ScreenHeight(), engine.ViewHeight());
        const engine::Vec2 at = box.ToPixels(object->transform.position().xy());
        out = {{"found", true}, {"active", object->activeInHierarchy()}, {"x", at.x}, {"y", at.y}};
        if (const auto* text = object->GetComponent<engine::Text>()) out["text"] = text->text;
    }
    answer = out.dump();
    return answer.c_str();
}

// The lanes (0 left to 3 right) with a note the player must hit inside the hit area now, as
// a JSON array; empty off the play screen.
extern "C" EMSCRIPTEN_KEEPALIVE const char* arrowfall_hittable_lanes() {
    static std::string answer;
    nlohmann::json lanes = nlohmann::json::array();
    if (const PlaySceneMediator* play = ActivePlay()) {
        for (std::size_t lane = 0; lane < play->listNodeItem.size(); ++lane) {
            for (const NoteItem* note : play->listNodeItem[lane]) {
                if (note && note->mustClick && note->status == Status::CAN_EAT) {
                    lanes.push_back(lane);
                    break;
                }
            }
        }
    }
    answer = lanes.dump();
    return answer.c_str();
}

// The song clock's reading at which each press of the running play was judged, in order, as a
// JSON array of milliseconds; empty off the play screen.
extern "C" EMSCRIPTEN_KEEPALIVE const char* arrowfall_judged_presses() {
    static std::string answer;
    nlohmann::json times = nlohmann::json::array();
    if (const PlaySceneMediator* play = ActivePlay())
        for (const PressTiming& press : play->result.presses) times.push_back(press.songTimeMs + play->MusicStartMs());
    answer = times.dump();
    return answer.c_str();
}

int main(int argc, char** argv) {
    CLI::App cli{"Arrowfall in a browser page"};
    app::AddGameOptions(cli, page.options);
    AddressChoices address;
    cli.add_option("--address-set", address.settings, "A setting from the page's address (checked)");
    cli.add_option("--address-autoplay", address.autoplay, "Autoplay from the page's address (checked)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        PageNotice(std::string("The page's settings could not be read: ") + error.what());
        return 1;
    }
    app::UseConsoleLog(app::ConsoleStream::StandardOutput, "arrowfall");
    TakeAddressChoices(address, page.options);
    page.options.dataDir = kDataFolder;
    page.options.headless = false;
    page.options.hostPacesFrames = true;
    platform::web::MountDataFolder(kDataFolder, StartGame);
    return 0;
}
