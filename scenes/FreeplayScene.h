#pragma once
// "FreeplayScene": the balance, a way back, and every song of the catalogue as one item, in
// catalogue order, each item's object named "<week> <song>"; then the player's own songs
// (PlayerSongsSection.h).
//
//   RegisterFreeplayScene   registers the scene (RegisterMenuScenes does, with the other menus)
//   FreeplayList            the numbers of the list, for tests of its layout
//
// The list scrolls with a drag (mouse or finger, gliding on when let go while moving), the wheel
// or the Up and Down keys; the header stays above it.
namespace engine {
class Engine;
}

namespace scenes {

struct FreeplayList {
    static constexpr float kItemHeight = 190;   // row pitch in layout units
    static constexpr float kTopInset = 350;     // from the view's top edge to the first row's centre
    static constexpr float kHeaderHeight = 250; // the header over the list: back, title, balance, search, sort
    // Drawing order within a row: its backing, then pictures and buttons, then text.
    static constexpr int kBackingOrder = 0, kItemOrder = 1, kTextOrder = 2;
};

void RegisterFreeplayScene(engine::Engine& engine);

}  // namespace scenes
