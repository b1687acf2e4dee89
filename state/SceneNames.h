#pragma once

// Every screen's scene name, the one place they are spelled: the scenes register under them,
// the menus and the play load them, and the commands look for them.
namespace state::scene_names {
inline constexpr const char* kSelectMode = "SelectModeScene";
inline constexpr const char* kStoryMode = "StoryModeScene";
inline constexpr const char* kFreeplay = "FreeplayScene";
inline constexpr const char* kPlay = "PlayScene";
inline constexpr const char* kOptions = "OptionsScene";
inline constexpr const char* kCalibration = "CalibrationScene";
}  // namespace state::scene_names
