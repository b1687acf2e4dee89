// Lane bindings: what a slot accepts, conflicts, and bindings read back from settings.
#include "state/Options.h"

#include <gtest/gtest.h>

#include "engine/Keys.h"

using namespace state;

namespace {

using engine::Key;

TEST(LaneBindings, DefaultsAreTheLettersAndArrowsThenPadDirectionsFaceButtonsShouldersAndTriggers) {
    const LaneBindings defaults = LaneBindings::Defaults();
    const Key expected[4][LaneBindings::kSlots] = {
        {Key::A, Key::Left, Key::PadLeft, Key::PadX, Key::PadLeftShoulder},
        {Key::S, Key::Down, Key::PadDown, Key::PadA, Key::PadLeftTrigger},
        {Key::W, Key::Up, Key::PadUp, Key::PadY, Key::PadRightTrigger},
        {Key::D, Key::Right, Key::PadRight, Key::PadB, Key::PadRightShoulder},
    };
    for (int lane = 0; lane < 4; ++lane)
        for (int slot = 0; slot < LaneBindings::kSlots; ++slot) {
            EXPECT_EQ(defaults.slots[lane][slot], expected[lane][slot]) << lane << "/" << slot;
            EXPECT_EQ(defaults.LaneOf(expected[lane][slot]), lane);
        }
    EXPECT_EQ(defaults.LaneOf(Key::Q), -1);
    EXPECT_EQ(defaults.LaneOf(Key::None), -1);
}

TEST(LaneBindings, BindingRefusesAKeyInUseAKeyOfTheWrongKindAndTheGamesOwnKeys) {
    struct Case {
        int lane, slot;
        Key key;
        bool bound;
        int holderLane, holderSlot;
    };
    const Case cases[] = {
        {0, 0, Key::Q, true, -1, -1},           // a free key
        {0, 0, Key::A, true, -1, -1},           // the key the slot already holds
        {1, 1, Key::A, false, 0, 0},            // A drives the left lane
        {0, 1, Key::A, false, 0, 0},            // even in the same lane's other slot
        {2, 3, Key::PadB, false, 3, 3},         // a button in use
        {2, 0, Key::PadA, false, -1, -1},       // a button in a key slot
        {2, 2, Key::Q, false, -1, -1},          // a key in a pad slot
        {3, 0, Key::Escape, false, -1, -1},     // kept for pausing and going back
        {3, 0, Key::F11, false, -1, -1},        // kept for full screen
        {3, 4, Key::PadStart, false, -1, -1},   // kept for pausing
        {4, 0, Key::Q, false, -1, -1},          // no such lane
        {0, 5, Key::Q, false, -1, -1},          // no such slot
    };
    for (const Case& c : cases) {
        LaneBindings bindings = LaneBindings::Defaults();
        LaneBindings::Holder holder;
        SCOPED_TRACE(std::string(engine::KeyName(c.key)) + " into " + std::to_string(c.lane) + "/" + std::to_string(c.slot));
        EXPECT_EQ(bindings.Bind(c.lane, c.slot, c.key, &holder), c.bound);
        EXPECT_EQ(holder.lane, c.holderLane);
        EXPECT_EQ(holder.slot, c.holderSlot);
        if (!c.bound) {
            EXPECT_EQ(bindings, LaneBindings::Defaults()) << "a refused binding changes nothing";
        }
    }
}

TEST(LaneBindings, SettingsRoundTripAndBadNamesFallBackToTheirDefaults) {
    LaneBindings changed = LaneBindings::Defaults();
    ASSERT_TRUE(changed.Bind(0, 0, Key::J));
    ASSERT_TRUE(changed.Bind(3, 4, Key::PadRightStick));
    state::Settings settings;
    changed.ToSettings(settings);
    EXPECT_EQ(settings.laneKeys[0], "J");
    EXPECT_EQ(settings.padButtons[11], "PadRightStick");
    EXPECT_EQ(LaneBindings::FromSettings(settings), changed);

    // A hand-edited file: an unknown name, a key twice, a button in a key slot, a swap.
    state::Settings edited;
    edited.laneKeys = {"Nope", "Left", "S", "S", "Up", "W", "D", "PadA"};
    const LaneBindings read = LaneBindings::FromSettings(edited);
    EXPECT_EQ(read.slots[0][0], Key::A) << "unknown: the default";
    EXPECT_EQ(read.slots[1][0], Key::S);
    EXPECT_EQ(read.slots[1][1], Key::Down) << "a key given twice keeps its first slot; the second falls back";
    EXPECT_EQ(read.slots[2][0], Key::Up);
    EXPECT_EQ(read.slots[2][1], Key::W) << "two lanes' keys may swap";
    EXPECT_EQ(read.slots[3][1], Key::Right) << "a button in a key slot: the default";
}

}  // namespace
