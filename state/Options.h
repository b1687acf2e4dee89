#pragma once
// The player's options as the game uses them, kept in settings.json.
//
//   LaneBindings    two keyboard keys and three controller buttons per lane; the lane of a
//                   key; binding a key with a key already in use refused
//   PlayerOptions     engine extension: the settings in force, the bindings, the file they are
//                   saved to; Change edits, applies and saves in one step; F11 switches full
//                   screen wherever the player is
//   OptionsOf       the engine's PlayerOptions
//   UseTimedFrameRate   the frame rate of the screens that keep time (a play, the
//                   calibration) from "maxFps": a cap, or the display's refresh for 0
//
// Command-line overrides (--set) are in force for the run but never written to the file: the
// file keeps what it held plus what the player changed on the options screen.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Platform.h"
#include "state/Settings.h"

namespace state {

struct LaneBindings {
    static constexpr int kLanes = 4;
    static constexpr int kKeySlots = 2;   // slots 0 and 1: keyboard keys
    static constexpr int kPadSlots = 3;   // slots 2 to 4: controller buttons
    static constexpr int kSlots = kKeySlots + kPadSlots;

    std::array<std::array<engine::Key, kSlots>, kLanes> slots{};

    static LaneBindings Defaults();
    // Names the settings give; a name that is unknown, of the wrong kind (a pad button in a key
    // slot) or given twice leaves that slot at its default, with a logged warning.
    static LaneBindings FromSettings(const state::Settings& settings);
    void ToSettings(state::Settings& settings) const;

    static bool IsKeySlot(int slot) { return slot >= 0 && slot < kKeySlots; }
    // Whether `key` may go in `slot`: a keyboard key in a key slot, a pad button in a pad slot,
    // and none of the keys the game keeps for itself (Escape, F11, Start, Back).
    static bool Accepts(int slot, engine::Key key);
    // The lane `key` drives, or -1.
    int LaneOf(engine::Key key) const;

    struct Holder {
        int lane = -1, slot = -1;   // -1: free
    };
    Holder Find(engine::Key key) const;
    // Puts `key` in (`lane`, `slot`). Refused when another slot holds it (that slot is
    // returned) or the slot does not accept it (lane -1 and slot -1 then, and false).
    bool Bind(int lane, int slot, engine::Key key, Holder* holder = nullptr);

    bool operator==(const LaneBindings&) const = default;
};

// "Left", "Down", "Up", "Right".
const char* LaneName(int lane);

class PlayerOptions final : public engine::IEngineExtension, public engine::IFrameSystem {
public:
    explicit PlayerOptions(engine::Engine& engine);
    ~PlayerOptions() override;

    // `stored` is what the file holds, `inForce` the same with the run's overrides on top;
    // an empty `file` saves nothing. Applies the settings to the engine.
    void Load(const state::Settings& stored, const state::Settings& inForce, std::filesystem::path file);

    const state::Settings& settings() const { return inForce_; }
    const state::Settings& stored() const { return stored_; }
    const LaneBindings& bindings() const { return bindings_; }
    const std::filesystem::path& file() const { return file_; }

    // Edits the settings in force and the stored ones alike, applies them, and replaces the
    // file. False when the file could not be written (the change still holds for this run).
    bool Change(const std::function<void(state::Settings&)>& change);
    bool SetBindings(const LaneBindings& bindings);
    // Full screen on when it is off and off when it is on, in force and in the file alike
    // (F11 and the options screen both come here).
    bool SwitchFullscreen();
    // Grows with every Load and Change: a screen showing the settings redraws when it moves.
    std::uint64_t revision() const { return revision_; }
    // Keeps the window's size for the next start when the player resized it (not in full
    // screen).
    void RememberWindowSize();

    // Told the settings in force after every Load and Change (a layer that state cannot
    // reach follows them this way: the play's audio offset).
    void AddListener(std::function<void(const state::Settings&)> listener) { listeners_.push_back(std::move(listener)); }

    // Input phase: F11 switches full screen.
    void Step(engine::Engine& engine) override;

private:
    void Apply();

    std::vector<std::function<void(const state::Settings&)>> listeners_;

    engine::Engine& engine_;
    state::Settings stored_;
    state::Settings inForce_;
    LaneBindings bindings_ = LaneBindings::Defaults();
    std::filesystem::path file_;
    std::uint64_t revision_ = 0;
};

inline PlayerOptions& OptionsOf(engine::Engine& engine) { return engine.Extension<PlayerOptions>(); }

void UseTimedFrameRate(engine::Engine& engine);

}  // namespace state
