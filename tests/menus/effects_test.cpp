// The small screen behaviours: the flicker before a screen change, the button blink and click
// animation, and the two rotations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/UI.h"
#include "menus/Effects.h"
#include "menus/Loader.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace menus;

namespace {

// Puts the effects on an engine driven by a headless platform, so time moves only as frames run.
// SetUp supplies the Loader whose overlay ends a flicker; each test builds its own picture or
// button and then steps frames by hand.
class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::BuildScope scope(engine_);
        auto& root = engine_.CreateObject("Loader");
        auto& overlay = engine_.CreateObject("Loading", &root.transform).AddComponent<engine::Image>();
        // Hidden from the start, so that OverlayShown turning true can only come from the flicker
        // under test.
        overlay.gameObject().SetActive(false);
        root.AddComponent<Loader>().loading = overlay;
    }
    // Runs whole frames until the platform clock passes the end, so it can overshoot by part of a
    // frame. It follows the platform's clock, not the engine's scaled time, and so still ends when
    // the time scale is zero.
    void RunFor(double seconds) {
        const double end = platform_.Now() + seconds;
        while (platform_.Now() < end) engine_.Frame();
    }
    bool OverlayShown() { return Loader::instance && Loader::instance->loading->gameObject().activeSelf(); }

    // A flickering picture that starts on `start` and flickers through `bgs`.
    Flicker& MakeFlicker(const engine::Sprite* start, std::vector<const engine::Sprite*> bgs) {
        engine::Engine::BuildScope scope(engine_);
        auto& object = engine_.CreateObject("Picture");
        object.AddComponent<engine::Image>().sprite = start;
        auto& flicker = object.AddComponent<Flicker>();
        flicker.bgs = std::move(bgs);
        return flicker;
    }

    // A clickable button at the centre of the view.
    engine::GameObject& MakeButton(bool interactable, bool clickAnimation) {
        engine::Engine::BuildScope scope(engine_);
        auto& object = engine_.CreateObject("Button");
        object.AddComponent<engine::Image>().size = {200, 100};
        object.AddComponent<engine::Button>().interactable = interactable;
        object.AddComponent<ButtonEffect>().HasClickAnimation = clickAnimation;
        return object;
    }
    // Press and lift carry the same timestamp and are both queued before the one frame that
    // delivers them. The point is the origin, where MakeButton leaves its button.
    void Click() {
        const double now = platform_.Now();
        platform_.PointerDown({0, 0}, now);
        platform_.PointerUp({0, 0}, now);
        engine_.Frame();
    }

    // Declared before the engine, which is built on a reference to it and must be destroyed first.
    platform::headless::HeadlessPlatform platform_;
    engine::Engine engine_{platform_};
    static engine::Sprite Named(const char* name) {
        engine::Sprite sprite;
        sprite.name = name;
        return sprite;
    }
    // Members, because images and flickers hold pointers to them and the tests compare addresses,
    // not names.
    engine::Sprite start_ = Named("start"), a_ = Named("a"), b_ = Named("b");
};

TEST_F(Effects, AFlickShowsRandomPicturesForThreePassesThenReturnsAndShowsTheOverlay) {
    auto& flicker = MakeFlicker(&start_, {&a_, &b_});
    auto* image = flicker.GetComponent<engine::Image>();
    engine_.Frame();
    flicker.Flick();
    const double began = platform_.Now();
    std::vector<const engine::Sprite*> seen;
    // The two-second bound lets a flicker that never ends fail at the assertion below instead of
    // looping forever.
    while (!OverlayShown() && platform_.Now() - began < 2) {
        // The first picture may still show before the flicker's first change, but once another has
        // been seen it may return only together with the overlay.
        if (image->sprite != &start_) seen.push_back(image->sprite);
        else EXPECT_TRUE(seen.empty()) << "back on the first picture before the end";
        engine_.Frame();
    }
    ASSERT_TRUE(OverlayShown());
    // The small tolerance absorbs rounding in the summed frame times; the upper bound leaves 50 ms
    // for steps that end on frame boundaries.
    EXPECT_GE(platform_.Now() - began, 0.45 - 1e-9);
    EXPECT_LT(platform_.Now() - began, 0.45 + 0.05);
    EXPECT_EQ(image->sprite, &start_);
    EXPECT_FALSE(seen.empty());
    for (const auto* s : seen) EXPECT_TRUE(s == &a_ || s == &b_);
}

TEST_F(Effects, AFlickStandsStillWhileTheTimeScaleIsZeroAndKeepsThePictureWithNoImages) {
    auto& flicker = MakeFlicker(&start_, {});
    auto* image = flicker.GetComponent<engine::Image>();
    engine_.Frame();
    engine_.time().SetTimeScale(0);
    flicker.Flick();
    // Two seconds is far more than the 0.45 s a flicker takes, so a flicker running on unscaled
    // time would have shown the overlay by now.
    RunFor(2.0);
    EXPECT_FALSE(OverlayShown());
    EXPECT_EQ(image->sprite, &start_);
    engine_.time().SetTimeScale(1);
    // Half a second covers the whole flicker once time runs again. With no pictures to choose from
    // it still runs its course and ends with the overlay.
    RunFor(0.5);
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(image->sprite, &start_);
}

TEST_F(Effects, AClickBlinksAnInteractableButtonAndLeavesAnInactiveOneAlone) {
    struct Case {
        bool interactable;
        bool blinks;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.interactable ? "interactable" : "not interactable");
        auto& button = MakeButton(c.interactable, false);
        engine_.Frame();
        Click();
        int flips = 0;
        // Read after the click's own frame, so a flip made in that frame is not counted. The later
        // ones, 0.1 s apart, give four or five in the half second.
        bool shown = button.activeSelf();
        for (int frame = 0; frame < 30; ++frame) {   // half a second
            if (button.activeSelf() != shown) ++flips, shown = button.activeSelf();
            engine_.Frame();
        }
        if (c.blinks) {
            EXPECT_GE(flips, 4);   // a flip every 0.1 s, the first at the click
            EXPECT_LE(flips, 6);
        } else {
            EXPECT_EQ(flips, 0);
            EXPECT_TRUE(button.activeSelf());
        }
        // Removed, with a frame to carry it out, so that the next case's click at the same point
        // meets only its own button.
        engine_.Destroy(button);
        engine_.Frame();
    }
}

TEST_F(Effects, AClickAnimationPlaysOnlyOnAnInteractableButton) {
    auto controller = std::make_shared<engine::AnimatorController>();
    // Two states of one frame each; which one the animator is in afterwards tells whether the
    // click started the animation.
    for (auto [name, frame] : {std::pair{"Idle", &a_}, std::pair{"Animation", &b_}}) {
        engine::AnimatorState state;
        state.name = name;
        state.frames = {frame};
        controller->states.push_back(state);
    }
    for (bool interactable : {false, true}) {
        auto& button = MakeButton(interactable, true);
        auto& animator = button.AddComponent<engine::Animator>();
        animator.SetController(controller);
        engine_.Frame();
        Click();
        RunFor(0.3);
        EXPECT_EQ(animator.IsInState("Animation"), interactable);
        EXPECT_TRUE(button.activeSelf());   // no blink with a click animation
        engine_.Destroy(button);
        engine_.Frame();
    }
}

TEST_F(Effects, ADiscTurnsOneDegreeClockwisePerFixedStepAndASelfRotationBySpeedTimesTime) {
    auto& disc = engine_.CreateObject("Disc");
    disc.AddComponent<DiscMediator>();
    auto& rotation = engine_.CreateObject("Spinner").AddComponent<SelfRotation>();
    rotation.speed = 90;
    rotation.direction = {0, 0, -1};
    engine_.Frame();
    const float discStart = disc.transform.localRotation;
    const float spinStart = rotation.transform().localRotation;
    // The expected angles come from the engine's own clocks, since a second of whole frames does
    // not hold an exact number of fixed steps. Fifty steps turn the disc by -50 degrees; the
    // spinner, at 90 degrees a second about negative z, turns by about -90.
    const double fixedStart = engine_.time().fixedTime();
    const double start = engine_.time().time();
    RunFor(1.0);
    const double steps = std::round((engine_.time().fixedTime() - fixedStart) / engine_.time().fixedDeltaTime());
    EXPECT_FLOAT_EQ(disc.transform.localRotation - discStart, static_cast<float>(-steps));
    EXPECT_NEAR(steps, 50, 2);
    EXPECT_NEAR(rotation.transform().localRotation - spinStart, -90 * (engine_.time().time() - start), 0.01);

    // With time stopped neither may move at all, hence the exact comparisons.
    engine_.time().SetTimeScale(0);
    const float frozenDisc = disc.transform.localRotation, frozenSpin = rotation.transform().localRotation;
    RunFor(0.5);
    EXPECT_EQ(disc.transform.localRotation, frozenDisc);
    EXPECT_EQ(rotation.transform().localRotation, frozenSpin);
}

}  // namespace
