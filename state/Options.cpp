/*
 * Holds the player's settings in two copies, the one in force for this run and the one written to
 * the file, and pushes the first to the mixer, the window and the listeners. Lane bindings are
 * stored as key names and rebuilt into a lane and slot table whenever the settings load or change.
 * Edits go through Change, which updates both copies, rebuilds the bindings, applies the result
 * and then saves. Load supplies the copies and the file path, so it comes before any edit.
 */
#include "state/Options.h"

#include <spdlog/spdlog.h>

#include "engine/Audio.h"
#include "engine/Keys.h"

namespace state {

namespace {

using engine::Key;

// Accepts refuses these for every slot, so a lane can never take F11 from the fullscreen switch in
// Step.
constexpr Key kReserved[] = {Key::Escape, Key::F11, Key::PadStart, Key::PadBack};

std::size_t Index(int value) { return static_cast<std::size_t>(value); }

}  // namespace

const char* LaneName(int lane) {
    static constexpr const char* kNames[LaneBindings::kLanes] = {"Left", "Down", "Up", "Right"};
    return lane >= 0 && lane < LaneBindings::kLanes ? kNames[Index(lane)] : "";
}

namespace {

// One pass over the names into empty slots: what is unknown, of the wrong kind or already
// taken stays empty.
LaneBindings ReadNames(const state::Settings& settings, bool warn) {
    LaneBindings bindings;
    for (int lane = 0; lane < LaneBindings::kLanes; ++lane)
        for (int slot = 0; slot < LaneBindings::kSlots; ++slot) {
            const bool key = LaneBindings::IsKeySlot(slot);
            const auto& names = key ? settings.laneKeys : settings.padButtons;
            // Both lists are flat, lane after lane, and pad slots are numbered after the key
            // slots, hence the subtraction. With two key slots and one pad slot per lane, lane 3
            // slot 1 would read laneKeys[7], and lane 3 slot 2 would read padButtons[3].
            const std::size_t at = key ? Index(lane * LaneBindings::kKeySlots + slot)
                                       : Index(lane * LaneBindings::kPadSlots + slot - LaneBindings::kKeySlots);
            const std::string name = at < names.size() ? names[at] : std::string();
            // Bind stands first in the condition so that it runs whether or not warnings are
            // wanted. When a key is named twice, the earlier slot keeps it.
            if (!bindings.Bind(lane, slot, engine::KeyFromName(name)) && warn)
                spdlog::warn("settings: \"{}\" cannot drive the {} lane; the default stays", name, LaneName(lane));
        }
    return bindings;
}

}  // namespace

// The defaults are whatever names a freshly constructed Settings holds.
LaneBindings LaneBindings::Defaults() { return ReadNames(state::Settings{}, false); }

LaneBindings LaneBindings::FromSettings(const state::Settings& settings) {
    LaneBindings bindings = ReadNames(settings, true);
    const LaneBindings defaults = Defaults();
    for (int lane = 0; lane < kLanes; ++lane)
        for (int slot = 0; slot < kSlots; ++slot) {
            // Defaults go in only after every stored name has been placed; in a single pass a
            // default could take a key that a later slot asks for. A slot whose default already
            // drives another slot stays empty, so no key ends up in two places.
            Key& target = bindings.slots[Index(lane)][Index(slot)];
            const Key fallback = defaults.slots[Index(lane)][Index(slot)];
            if (target == Key::None && bindings.Find(fallback).lane < 0) target = fallback;
        }
    return bindings;
}

// Writes lane by lane in the order ReadNames expects. Empty slots get an entry too, otherwise
// every later name would shift to the wrong slot.
void LaneBindings::ToSettings(state::Settings& settings) const {
    settings.laneKeys.clear();
    settings.padButtons.clear();
    for (const auto& lane : slots)
        for (int slot = 0; slot < kSlots; ++slot)
            (IsKeySlot(slot) ? settings.laneKeys : settings.padButtons)
                .emplace_back(engine::KeyName(lane[Index(slot)]));
}

bool LaneBindings::Accepts(int slot, Key key) {
    if (slot < 0 || slot >= kSlots || key == Key::None || key >= Key::Count) return false;
    for (Key reserved : kReserved)
        if (key == reserved) return false;
    // True when exactly one side holds: a key slot with a keyboard key, or a pad slot with a pad
    // key.
    return IsKeySlot(slot) != engine::IsPadKey(key);
}

LaneBindings::Holder LaneBindings::Find(Key key) const {
    // Empty slots hold None, so without this a search for None would report the first empty slot
    // as its holder.
    if (key == Key::None) return {};
    for (int lane = 0; lane < kLanes; ++lane)
        for (int slot = 0; slot < kSlots; ++slot)
            if (slots[Index(lane)][Index(slot)] == key) return {lane, slot};
    return {};
}

int LaneBindings::LaneOf(Key key) const { return Find(key).lane; }

// Keeps each key in at most one slot. A key held elsewhere is refused rather than moved, and
// holder tells the caller where it sits; for other refusals holder stays at its default. Binding a
// key to the slot it already has succeeds, and a free key replaces whatever the slot held.
bool LaneBindings::Bind(int lane, int slot, Key key, Holder* holder) {
    if (holder) *holder = {};
    if (lane < 0 || lane >= kLanes || !Accepts(slot, key)) return false;
    const Holder found = Find(key);
    if (found.lane == lane && found.slot == slot) return true;
    if (found.lane >= 0) {
        if (holder) *holder = found;
        return false;
    }
    slots[Index(lane)][Index(slot)] = key;
    return true;
}

// ---------------------------------------------------------------------------------------------

PlayerOptions::PlayerOptions(engine::Engine& engine) : engine_(engine) {
    engine.AddSystem(engine::FramePhase::Input, *this);
}

// The engine was given a reference to this object, so it must be withdrawn while the engine still
// exists.
PlayerOptions::~PlayerOptions() { engine_.RemoveSystem(*this); }

void PlayerOptions::Load(const state::Settings& stored, const state::Settings& inForce, std::filesystem::path file) {
    stored_ = stored;
    inForce_ = inForce;
    file_ = std::move(file);
    bindings_ = LaneBindings::FromSettings(inForce_);
    // Raised before Apply, so listeners already see the new revision and bindings.
    ++revision_;
    Apply();
}

void PlayerOptions::Apply() {
    auto& mixer = engine_.Extension<engine::AudioMixer>();
    mixer.SetVolume(engine::AudioGroup::Music, static_cast<float>(inForce_.musicVolume));
    mixer.SetVolume(engine::AudioGroup::Effects, static_cast<float>(inForce_.effectsVolume));
    // Switches only on a difference, so a volume change does not touch the window mode.
    if (engine_.platform().IsFullscreen() != inForce_.fullscreen) engine_.platform().SetFullscreen(inForce_.fullscreen);
    for (const auto& listener : listeners_) listener(inForce_);
}

// The function runs twice, once per copy, so it must set values rather than toggle or count.
// Running it on each copy keeps overrides that hold only for this run out of the file. False means
// the save failed; the change is in force all the same.
bool PlayerOptions::Change(const std::function<void(state::Settings&)>& change) {
    ++revision_;
    change(inForce_);
    change(stored_);
    bindings_ = LaneBindings::FromSettings(inForce_);
    Apply();
    // Without a file there is nothing to save, which counts as success.
    if (file_.empty()) return true;
    return stored_.Save(file_);
}

bool PlayerOptions::SetBindings(const LaneBindings& bindings) {
    // The bindings pass through their names and FromSettings, so they obey the same rules as those
    // read from a file.
    return Change([&](state::Settings& s) { bindings.ToSettings(s); });
}

void PlayerOptions::RememberWindowSize() {
    if (engine_.platform().IsFullscreen()) return;
    int width = 0, height = 0;
    engine_.platform().WindowSize(width, height);
    // Still the size it opened at (the file's, or the run's --set): the player did not resize.
    if (width <= 0 || height <= 0 || (width == inForce_.windowWidth && height == inForce_.windowHeight)) return;
    Change([&](state::Settings& s) {
        s.windowWidth = width;
        s.windowHeight = height;
    });
}

bool PlayerOptions::SwitchFullscreen() {
    // One value for both copies: toggling each on its own would part them when the run's
    // --set holds the other value from the file's.
    const bool on = !inForce_.fullscreen;
    // If the run holds true and the file false, both become false.
    return Change([on](state::Settings& s) { s.fullscreen = on; });
}

void PlayerOptions::Step(engine::Engine& engine) {
    if (engine.input().GetKeyDown(Key::F11)) SwitchFullscreen();
}

void UseTimedFrameRate(engine::Engine& engine) {
    const int maxFps = OptionsOf(engine).settings().maxFps;
    // 0: the display paces where the renderer can wait for its refresh; the platform runs
    // unpaced where it cannot.
    engine.time().SetVSyncCount(maxFps == 0 ? 1 : 0);
    // Set in both cases so that an earlier cap does not linger: 60 gives no vsync and a target of
    // 60, 0 gives vsync and a target of 0.
    engine.time().SetTargetFrameRate(maxFps);
}

}  // namespace state
