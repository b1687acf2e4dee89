// SDL events pushed into the queue come out as engine input events: keys mapped and repeats
// dropped, pointers numbered and mapped through the letterbox, stamped when they happened.
#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "platform/sdl/SdlPlatform.h"
#include "sdl_xvfb.h"

namespace {

using engine::InputEvent;
using engine::Key;
using Kind = engine::InputEvent::Kind;
using platform::sdl::SdlPlatform;

// Drives a real SdlPlatform through SDL's own queue and checks what PollEvents hands back. The
// small builders make zeroed SDL events with just the fields a test needs; the fixture creates a
// platform, drains its start-up noise, then pushes a batch and polls once. Tests for state that
// arrives over several polls, such as pads and full screen, use PollUntil, which gives up after a
// bounded wait, so they check the result again afterwards. Nearly all tests rely on the 540x960
// window that SetUp confirms by its width or on the quiet queue it leaves.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode code, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    return e;
}

// `which` tells a real mouse from one SDL synthesises out of a touch: passing SDL_TOUCH_MOUSEID
// marks the second kind, while the default 0 stands for an ordinary mouse.
SDL_Event Button(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The button mask in `motion.state` stays 0 even for a drag, so a move counts as one only because
// a left button press came earlier in the queue.
SDL_Event Motion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window, not points: x = 0.25 in a window 540 wide
// is 135.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event Window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event Quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

class SdlInput : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so tests may use `platform_`
    // without checking it. The display has to be ready before Create opens a window on it.
    void SetUp() override {
        const std::string failure = sdl_test::EnsureDisplay();
        ASSERT_TRUE(failure.empty()) << failure;
        platform_ = SdlPlatform::Create({});
        ASSERT_NE(platform_, nullptr);
        // The expected positions further down are worked out for this width; another size would
        // make them fail for no fault of the mapping.
        ASSERT_EQ(platform_->ScreenWidth(), 540);
        // Let the window's own start-up events (shown, exposed, focus) go by first.
        std::vector<InputEvent> startup;
        // Twenty rounds of 10 ms poll for at least 200 ms, because window events come in their own
        // time and one poll could miss late ones. Anything left over would upset the exact counts
        // the tests assert.
        for (int i = 0; i < 20; ++i) {
            platform_->PollEvents(startup);
            SDL_Delay(10);
        }
    }

    std::vector<InputEvent> PushAndPoll(const std::vector<SDL_Event>& events) {
        // The loop copies each event because SDL_PushEvent takes a non-const pointer and writes
        // the timestamp into it. It returns 1 when queued, 0 when filtered out and a negative
        // value on error, hence the comparison with 1.
        for (SDL_Event e : events) EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        std::vector<InputEvent> out;
        platform_->PollEvents(out);
        return out;
    }

    std::unique_ptr<SdlPlatform> platform_;
};

TEST_F(SdlInput, KeysPointersAndWindowEventsBecomeEngineEventsInOrder) {
    // The window is 540x960 points; the 768x1366 view fills it at 960/1366 pixels per unit.
    const std::vector<SDL_Event> pushed = {
        KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A),
        KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, true),          // auto-repeat: dropped
        KeyEvent(SDL_KEYUP, SDL_SCANCODE_A),
        KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK),         // no engine key: dropped
        KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RIGHT),
        KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE),
        KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN),
        Motion(100, 100),                                     // hovering, no button: dropped
        Button(SDL_MOUSEBUTTONDOWN, 270, 480),
        Motion(405, 240),
        Button(SDL_MOUSEBUTTONUP, 405, 240),
        Button(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT),   // not the left button: dropped
        Button(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),   // made from a touch: dropped
        Finger(SDL_FINGERDOWN, 70, 0.5f, 0.5f),
        Finger(SDL_FINGERDOWN, 90, 0.25f, 0.75f),
        Finger(SDL_FINGERUP, 70, 0.5f, 0.5f),
        Finger(SDL_FINGERDOWN, 110, 0.75f, 0.25f),            // takes the lifted finger's number
        Finger(SDL_FINGERMOTION, 90, 0.25f, 0.5f),
        Finger(SDL_FINGERMOTION, 555, 0.1f, 0.1f),            // a finger never seen landing: dropped
        Window(SDL_WINDOWEVENT_FOCUS_LOST),
        Window(SDL_WINDOWEVENT_MINIMIZED),                    // already paused: nothing more
        Window(SDL_WINDOWEVENT_FOCUS_GAINED),
        Quit(),
    };
    // The defaults let a row name only what matters, and also demand that key events carry pointer
    // 0 and a zero position, and pointer events Key::None.
    struct Want {
        Kind kind;
        Key key = Key::None;
        int pointer = 0;
        engine::Vec2 position{};
    };
    // Layout has its origin at the window's centre with y upwards. Point (405, 240) is 135 right
    // of and 240 above (270, 480), and dividing by 960/1366 gives (192.1, 341.5). The mouse is
    // pointer 0; finger 70 takes 1 and 90 takes 2, then 70 lifts and 110 reuses 1. Finger 90 is
    // still down at the pause, yet no PointerUp is expected for it.
    const std::vector<Want> wanted = {
        {Kind::KeyDown, Key::A},
        {Kind::KeyUp, Key::A},
        {Kind::KeyDown, Key::Right},
        {Kind::KeyDown, Key::Escape},
        {Kind::KeyDown, Key::Enter},
        {Kind::PointerDown, Key::None, 0, {0, 0}},
        {Kind::PointerMove, Key::None, 0, {192.1f, 341.5f}},
        {Kind::PointerUp, Key::None, 0, {192.1f, 341.5f}},
        {Kind::PointerDown, Key::None, 1, {0, 0}},
        {Kind::PointerDown, Key::None, 2, {-192.1f, -341.5f}},
        {Kind::PointerUp, Key::None, 1, {0, 0}},
        {Kind::PointerDown, Key::None, 1, {192.1f, 341.5f}},
        {Kind::PointerMove, Key::None, 2, {-192.1f, 0}},
        {Kind::AppPause},
        {Kind::AppResume},
        {Kind::Quit},
    };

    const double before = platform_->Now();
    const std::vector<InputEvent> got = PushAndPoll(pushed);
    const double after = platform_->Now();

    // Must be fatal: the loop indexes `wanted` by the size of `got`.
    ASSERT_EQ(got.size(), wanted.size());
    // SDL's stamps are whole milliseconds, so the first may fall slightly before `before`. From
    // then on each event's time is the floor for the next, which checks that times never run
    // backwards.
    double previous = before - 0.002;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(got[i].kind, wanted[i].kind);
        EXPECT_EQ(got[i].key, wanted[i].key);
        EXPECT_EQ(got[i].pointer, wanted[i].pointer);
        EXPECT_NEAR(got[i].position.x, wanted[i].position.x, 0.5f);
        EXPECT_NEAR(got[i].position.y, wanted[i].position.y, 0.5f);
        EXPECT_GE(got[i].time, previous);
        EXPECT_LE(got[i].time, after);
        previous = got[i].time;
    }
}

// Polls until `done` holds for what came in, for up to a second.
template <class F> std::vector<InputEvent> PollUntil(SdlPlatform& platform, F done) {
    std::vector<InputEvent> got;
    // `done` is tested before the first poll, so a condition that already holds returns an empty
    // list. A timeout returns what has come so far, with no sign of failure.
    for (int i = 0; i < 200 && !done(got); ++i) {
        platform.PollEvents(got);
        SDL_Delay(5);
    }
    return got;
}

bool Has(const std::vector<InputEvent>& events, Kind kind, Key key) {
    for (const InputEvent& e : events)
        if (e.kind == kind && e.key == key) return true;
    return false;
}

TEST_F(SdlInput, TheWheelAndTheRestOfTheKeyboardArriveToo) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    // SDL can also report a flipped direction, where the sign of y is reversed; with the normal
    // one, -2 should come through as -2.
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    const std::vector<InputEvent> got =
        PushAndPoll({wheel, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F11), KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON)});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, Kind::Wheel);
    EXPECT_FLOAT_EQ(got[0].wheel, -2);
    EXPECT_EQ(got[1].key, Key::F11);
    EXPECT_EQ(got[2].key, Key::Semicolon);
}

// SDL's virtual joystick stands in for a pad plugged in while the game runs.
TEST_F(SdlInput, APadPluggedInLaterIsOpenedAndItsButtonsAndTriggersBecomePadKeys) {
    // Returns a device index, or a negative value on failure. The axis and button counts cover the
    // whole game controller layout, so the SDL_CONTROLLER_* constants can serve as raw indices
    // below.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    PollUntil(*platform_, [&](const auto&) { return platform_->ControllerCount() == 1; });
    ASSERT_EQ(platform_->ControllerCount(), 1u);
    // The test's own handle, needed to set the virtual pad's state; it is separate from the
    // platform's opening of the pad, which the count above confirms.
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, 1);
    auto got = PollUntil(*platform_, [](const auto& events) { return Has(events, Kind::KeyDown, Key::PadX); });
    EXPECT_TRUE(Has(got, Kind::KeyDown, Key::PadX));

    // 30000 is near the axis maximum of 32767 and must count as pressed. The later drop to 12000
    // must not release it, so the release level lies below the press level and a wavering trigger
    // doesn't chatter.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000);
    got = PollUntil(*platform_, [](const auto& events) { return Has(events, Kind::KeyDown, Key::PadLeftTrigger); });
    EXPECT_TRUE(Has(got, Kind::KeyDown, Key::PadLeftTrigger));
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12000);   // between: still held
    // A predicate that is never true uses up all 200 rounds, about a second, so a late KeyUp would
    // still be caught.
    got = PollUntil(*platform_, [](const auto&) { return false; });
    EXPECT_FALSE(Has(got, Kind::KeyUp, Key::PadLeftTrigger));

    // Unplugged while the button and the trigger are held: both are let go.
    SDL_JoystickClose(joystick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    // Polling stops once the count reaches 0, so the two KeyUps must arrive no later than the poll
    // that drops the pad.
    got = PollUntil(*platform_, [&](const auto&) { return platform_->ControllerCount() == 0; });
    EXPECT_EQ(platform_->ControllerCount(), 0u);
    EXPECT_TRUE(Has(got, Kind::KeyUp, Key::PadX));
    EXPECT_TRUE(Has(got, Kind::KeyUp, Key::PadLeftTrigger));
}

TEST_F(SdlInput, FullScreenCoversTheDisplayAndLeavingItGivesTheWindowBackItsSize) {
    SDL_DisplayMode display{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &display), 0) << SDL_GetError();
    platform_->SetFullscreen(true);
    // The new size may take several polls to show, so the test waits for the width rather than
    // reading it straight after the call.
    PollUntil(*platform_, [&](const auto&) { return platform_->ScreenWidth() == display.w; });
    EXPECT_TRUE(platform_->IsFullscreen());
    EXPECT_EQ(platform_->ScreenWidth(), display.w);
    platform_->SetFullscreen(false);
    PollUntil(*platform_, [&](const auto&) { return platform_->ScreenWidth() == 540; });
    EXPECT_FALSE(platform_->IsFullscreen());
    int width = 0, height = 0;
    platform_->WindowSize(width, height);
    EXPECT_EQ(width, 540);
    EXPECT_EQ(height, 960);
}

TEST_F(SdlInput, AnEventCarriesTheMomentItHappenedNotTheMomentItWasPolled) {
    const double before = platform_->Now();
    SDL_Event down = KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    const double pushed = platform_->Now();
    // The sleep pulls the push and the poll apart. If the push is at 1.000 s and the poll at 1.080
    // s, the event must be stamped before 1.030; stamping at poll time would give about 1.080 and
    // fail the last check.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    std::vector<InputEvent> got;
    platform_->PollEvents(got);
    const double polled = platform_->Now();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, Key::Space);
    // SDL stamps in whole milliseconds, so a millisecond either way is rounding; the rest of
    // the margin is for a loaded machine descheduling us between two clock readings.
    EXPECT_GE(got[0].time, before - 0.005);
    EXPECT_LE(got[0].time, pushed + 0.005);
    EXPECT_LT(got[0].time, polled - 0.05);
}

TEST_F(SdlInput, AnInterruptFromTheTerminalAsksToQuit) {
    // Relies on a SIGINT handler being in place once the platform exists; the default action would
    // end the whole test program. The loop then allows about 100 ms for the signal to surface as
    // an event.
    std::raise(SIGINT);
    std::vector<InputEvent> got;
    for (int i = 0; i < 50 && got.empty(); ++i) {
        platform_->PollEvents(got);
        SDL_Delay(2);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, Kind::Quit);
}

}  // namespace
