#pragma once
// Utils: the small helpers every screen shares.
//
//   GetScreeHeight                   the reference screen height H for a screen (spelled so)
//   ConvertHeightWithCurrentScreen   a length given for a 1366-unit-high screen, scaled to H
//   LoadIcon                         a sprite of the "iconGrid" sheet by its exact name
//   LoadYourAsyncScene               the routine every screen change goes through (what the
//                                    menus do as it starts: state/SceneChange.h)
//   MoneyConvert                     a coin amount as text, groups of three after dots
//   AddCoins                         a coin amount plus another, held at the int range
//
// Gameplay measures every distance in layout units of a screen 768 units wide; H is that
// screen's height, but never less than 1366, so a squat screen keeps the tall layout and only
// a screen taller than 1366 : 768 stretches it.
#include <string>
#include <string_view>

namespace engine {
class Engine;
class Resources;
class Routine;
struct Sprite;
}  // namespace engine

namespace state {

class Utils {
public:
    Utils() = delete;

    // 768 / width * height when height / width (in single precision) is above 1366 / 768,
    // else 1366.
    static float GetScreeHeight(int width, int height);
    // The same for the screen the engine runs on.
    static float GetScreeHeight(const engine::Engine& engine);

    // x / 1366 * H.
    static float ConvertHeightWithCurrentScreen(float x, float screenHeight);
    static float ConvertHeightWithCurrentScreen(const engine::Engine& engine, float x);

    // The first sprite of the sliced sheet "iconGrid" named exactly `name`, or null. The sheet
    // is asked for afresh on every call: nothing is kept here.
    static const engine::Sprite* LoadIcon(engine::Resources& resources, std::string_view name);

    // Waits `delay` seconds of scaled time (0 still waits a frame), starts the loading
    // overlay's fade-out, pauses the menu music for a name containing "PlayScene" and plays it
    // otherwise, then loads `sceneName` in place of the current scene. The caller starts it on
    // its own screen object, with which it ends.
    static engine::Routine LoadYourAsyncScene(engine::Engine& engine, std::string sceneName, float delay);

    // 7 -> "7", 1000 -> "1.000", 1234567 -> "1.234.567"; 0 and below -> "0".
    static std::string MoneyConvert(int money);

    // balance + amount, held at the int range instead of wrapping: a balance near the top must
    // not turn negative with the next reward.
    static int AddCoins(int balance, int amount);
};

}  // namespace state
