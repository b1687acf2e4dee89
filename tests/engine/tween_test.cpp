// Tweens: eases, the timing of delays and durations, relative ends, completion, stopping,
// targets that die, and the frame loop's time scale.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Render.h"
#include "engine/Tween.h"
#include "engine/UI.h"
#include "tests/engine/core_support.h"

namespace {

using engine::Ease;
using engine::Evaluate;
using engine::GameObject;
using engine::TweenOptions;
using engine::Tweens;
using engine::Vec3;

// Each ease is checked at its exact ends, outside 0..1 and at one half, where its formula gives a
// value that tells most shapes apart. The Back rows put t = 0.5 into c3·t³ - c1·t²: 2.70158 / 8 -
// 1.70158 / 4 is about -0.088, and OutBack mirrors it at about 1.088.
TEST(TweenEase, EveryEaseStartsAtZeroEndsAtOneAndHasItsShapeAtTheMiddle) {
    const float c1 = 1.70158f, c3 = c1 + 1;
    struct Case {
        Ease ease;
        float middle;
        // False for the Back eases, which leave the 0..1 range on purpose and so do not rise all
        // the way.
        bool monotonic;
    } cases[] = {
        {Ease::Linear, 0.5f, true},
        {Ease::InSine, 1 - std::sqrt(0.5f), true},
        {Ease::OutSine, std::sqrt(0.5f), true},
        {Ease::InOutSine, 0.5f, true},
        {Ease::InQuad, 0.25f, true},
        {Ease::OutQuad, 0.75f, true},
        {Ease::InOutQuad, 0.5f, true},
        {Ease::InCubic, 0.125f, true},
        {Ease::OutCubic, 0.875f, true},
        {Ease::InOutCubic, 0.5f, true},
        {Ease::InBack, c3 / 8 - c1 / 4, false},
        {Ease::OutBack, 1 - c3 / 8 + c1 / 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_EQ(Evaluate(c.ease, 0), 0);
        EXPECT_EQ(Evaluate(c.ease, 1), 1);
        // Times outside 0..1 are held at the ends, so a step that overshoots the duration cannot
        // push a value past its target.
        EXPECT_EQ(Evaluate(c.ease, -3), 0);
        EXPECT_EQ(Evaluate(c.ease, 7), 1);
        EXPECT_NEAR(Evaluate(c.ease, 0.5f), c.middle, 1e-5f);
        // InBack is already below its start at the middle, so the rising check below would fail
        // for it.
        if (!c.monotonic) continue;
        float last = 0;
        for (int i = 1; i <= 100; ++i) {
            const float v = Evaluate(c.ease, i / 100.0f);
            // The small allowance is for float rounding between neighbouring samples; a real dip
            // over a hundredth of the time would be larger.
            EXPECT_GE(v, last - 1e-6f) << "at " << i;
            last = v;
        }
    }
    // Many tweens below name no ease, so a change of the default would alter their paths though
    // not their ends.
    EXPECT_EQ(engine::kDefaultEase, Ease::OutQuad);
}

// ---------------------------------------------------------------------------------------------
// A free-standing runner stepped by hand: exact control over the time of each step.
struct NumberTrace {
    // One entry for each update callback, in order, so an empty list proves that nothing was
    // applied yet.
    std::vector<float> values;
    int completions = 0;
};

// The run is linear from 0 to 60 in 0.6 s, which is 100 units a second once the 0.3 s delay is
// over. At 0.5 s the value is therefore 20 and at 0.8 s it is 50. If the step that crosses the
// delay threw away its remaining 0.2 s, the first value would be 0.
TEST(TweenTiming, DelayThenDurationWithTheStepThatCrossesTheDelayCountingTowardsTheRun) {
    Tweens tweens;
    NumberTrace trace;
    tweens.Number(nullptr, 0, 60, 0.6f, [&](float v) { trace.values.push_back(v); },
                  {.delay = 0.3f, .ease = Ease::Linear, .onComplete = [&] { ++trace.completions; }});
    tweens.Step(0.25f, 0.25f);
    EXPECT_TRUE(trace.values.empty()) << "still waiting";
    tweens.Step(0.25f, 0.25f);   // 0.5 s: 0.2 s into the run
    ASSERT_EQ(trace.values.size(), 1u);
    EXPECT_NEAR(trace.values[0], 20, 1e-4f);
    tweens.Step(0.3f, 0.3f);     // 0.8 s: 0.5 s into the run
    EXPECT_NEAR(trace.values.back(), 50, 1e-4f);
    EXPECT_EQ(trace.completions, 0);
    tweens.Step(0.35f, 0.35f);   // past the end
    EXPECT_EQ(trace.values.back(), 60) << "exactly the end value, not an eased near miss";
    EXPECT_EQ(trace.completions, 1);
    // A finished tween must be silent: a long extra step may add neither a value nor a second
    // completion.
    const std::size_t seen = trace.values.size();
    tweens.Step(1, 1);
    EXPECT_EQ(trace.values.size(), seen);
    EXPECT_EQ(trace.completions, 1);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

// Relative 4 from 100 means an end of 104, reached in eight steps of half a unit. 100.5 gives 101,
// 101.0 gives 101 and 101.5 gives 102, so halves go up; cutting off the fraction would begin with
// 100. Steps of 0.125 s are exact in binary, so the halves are exact too.
TEST(TweenTiming, IntegersRoundToTheNearestAndRelativeEndsAddToTheStart) {
    Tweens tweens;
    std::vector<int> counted;
    tweens.Integer(nullptr, 100, 4, 1.0f, [&](int v) { counted.push_back(v); },
                   {.ease = Ease::Linear, .relative = true});
    for (int i = 0; i < 8; ++i) tweens.Step(0.125f, 0.125f);
    EXPECT_EQ(counted, (std::vector<int>{101, 101, 102, 102, 103, 103, 104, 104}));
}

TEST(TweenTiming, NoDelayAndNoDurationIsAppliedAndCompletedInsideTheCall) {
    Tweens tweens;
    float value = -1;
    int completions = 0;
    // The update and the completion both run before Number returns, so a completion of such a
    // tween cannot yet use the handle assigned here. The handle comes back already inactive.
    const auto handle = tweens.Number(nullptr, 3, 9, 0, [&](float v) { value = v; },
                                      {.onComplete = [&] { ++completions; }});
    EXPECT_EQ(value, 9);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(tweens.IsActive(handle));
    tweens.Step(1, 1);
    EXPECT_EQ(completions, 1);
}

TEST(TweenTiming, ACompletionThatStartsTheNextTweenRunsItFromTheNextStep) {
    Tweens tweens;
    std::vector<float> values;
    // Holds the runner and the list by reference; both are locals that outlive every step below.
    auto second = [&] {
        tweens.Number(nullptr, 10, 20, 1.0f, [&](float v) { values.push_back(v); }, {.ease = Ease::Linear});
    };
    tweens.Number(nullptr, 0, 1, 0.5f, [&](float v) { values.push_back(v); },
                  {.ease = Ease::Linear, .onComplete = second});
    // This step lands exactly on the first tween's end, so its completion adds the second tween
    // while the runner is still stepping. Had the new one been advanced in the same step, a second
    // value would follow the 1.
    tweens.Step(0.5f, 0.5f);
    EXPECT_EQ(values, (std::vector<float>{1})) << "the new tween waits for the next step";
    tweens.Step(0.5f, 0.5f);
    ASSERT_EQ(values.size(), 2u);
    // Half of the second tween's one second has passed, so it stands midway between 10 and 20.
    EXPECT_NEAR(values[1], 15, 1e-4f);
}

TEST(TweenTiming, ATweenMayStopItselfAndOthersFromItsOwnCallback) {
    Tweens tweens;
    int calls = 0;
    // Declared before the tween and captured by reference, because the callback needs the handle
    // that Number returns. With a duration above zero the callback first runs in Step, when the
    // handle has been assigned.
    engine::TweenHandle self;
    self = tweens.Number(nullptr, 0, 1, 1, [&](float) {
        ++calls;
        tweens.Kill(self);
        tweens.Number(nullptr, 0, 1, 0.5f, [](float) {});   // a slot taken while this one runs
    });
    tweens.Step(0.1f, 0.1f);
    tweens.Step(0.1f, 0.1f);
    // One call also means that one inner tween was made. It has 0.5 s to run, so after these short
    // steps it is the single tween still counted as active.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(tweens.IsActive(self));
    EXPECT_EQ(tweens.ActiveCount(), 1u);
}

// The first tween has ended by the time the second is made, so the second may take its place in
// the runner. A handle that was no more than a position would then stop the wrong tween.
TEST(TweenTiming, AHandleGoesStaleWhenItsTweenEndsEvenIfTheSlotIsReused) {
    Tweens tweens;
    const auto first = tweens.Number(nullptr, 0, 1, 0.1f, [](float) {});
    tweens.Step(0.2f, 0.2f);
    const auto second = tweens.Number(nullptr, 0, 1, 1, [](float) {});
    EXPECT_FALSE(tweens.IsActive(first));
    EXPECT_TRUE(tweens.IsActive(second));
    EXPECT_FALSE(tweens.Kill(first)) << "a stale handle stops nothing";
    EXPECT_TRUE(tweens.IsActive(second));
}

// ---------------------------------------------------------------------------------------------
class TweenTargets : public core_test::EngineTest {
protected:
    Tweens tweens;   // stepped by hand in steps of 0.01 s; the engine only owns the objects
    // The sum of all steps so far; it starts at zero for each test because the fixture is built
    // anew.
    double now = 0;
    // Steps until the given time since the test began, and does nothing if that time has passed.
    // The 1e-9 covers the rounding of adding 0.01 again and again; without it a sum a hair short
    // of the goal would cost one step too many.
    void RunTo(double until) {
        while (now < until - 1e-9) {
            tweens.Step(0.01f, 0.01f);
            now += 0.01;
        }
    }
    void Run(double seconds) { RunTo(now + seconds); }
};

// Two relative moves share one height: the rise runs from 0 to 0.25 s and takes y from 100 to 170,
// and the sink runs from 0.3 to 0.9 s and takes it to 130. The fade ends at 1.05 s and the shrink
// at 1.5 s. Checks of finished tweens come one step after those times, so that rounding in the
// summed steps cannot leave one just short.
TEST_F(TweenTargets, AJudgementLabelRisesThenSinksFromWhereverItIsWhenTheSecondMoveStarts) {
    GameObject& label = engine.CreateObject("label");
    auto& group = label.AddComponent<engine::CanvasGroup>();
    label.transform.localPosition = {10, 100, 0};
    int returned = 0;
    // The zero-length tweens come first so that the growth and the fade-in made after them start
    // from nothing.
    tweens.FadeTo(group, 0, 0);
    tweens.ScaleTo(label.transform, {0, 0, 0}, 0);
    tweens.ScaleTo(label.transform, {1, 1, 1}, 0.15f, {.ease = Ease::OutSine});
    tweens.FadeTo(group, 1, 0.15f);
    tweens.MoveLocalY(label.transform, 70, 0.25f, {.ease = Ease::OutSine, .relative = true});
    tweens.MoveLocalY(label.transform, -40, 0.6f, {.delay = 0.3f, .ease = Ease::InSine, .relative = true});
    tweens.FadeTo(group, 0, 0.25f, {.delay = 0.8f});
    tweens.ScaleTo(label.transform, {0, 0, 0}, 0.25f, {.delay = 1.25f, .onComplete = [&] { ++returned; }});
    EXPECT_EQ(group.alpha, 0) << "the zero-length tweens act at once";
    EXPECT_EQ(label.transform.localScale, (Vec3{0, 0, 0}));

    RunTo(0.1);
    // At 0.1 s of 0.15 s OutSine stands at sin(60°), about 0.87.
    EXPECT_GT(label.transform.localScale.x, 0.5f);
    EXPECT_LT(label.transform.localScale.x, 1);
    RunTo(0.16);
    EXPECT_EQ(label.transform.localScale, (Vec3{1, 1, 1}));
    EXPECT_EQ(group.alpha, 1);
    // In the gap between the end of the rise at 0.25 s and the start of the sink at 0.3 s.
    RunTo(0.29);   // the rise is over, the sink not begun
    EXPECT_EQ(label.transform.localPosition.y, 170);
    RunTo(0.6);
    EXPECT_LT(label.transform.localPosition.y, 170);
    EXPECT_GT(label.transform.localPosition.y, 130);
    RunTo(0.91);   // the sink is over
    EXPECT_EQ(label.transform.localPosition.y, 130);
    EXPECT_EQ(label.transform.localPosition.x, 10);
    RunTo(1.06);   // faded out
    EXPECT_EQ(group.alpha, 0);
    EXPECT_EQ(returned, 0);
    RunTo(1.51);
    EXPECT_EQ(label.transform.localScale, (Vec3{0, 0, 0}));
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

// The label is put at 100 before the delay ends, so the move runs from 100 to 60. A start
// remembered from the call would have ignored the 100 and ended elsewhere.
TEST_F(TweenTargets, ARelativeEndIsTakenFromTheValueWhenTheDelayIsOverNotWhenTheTweenWasMade) {
    GameObject& label = engine.CreateObject("label");
    tweens.MoveLocalY(label.transform, -40, 0.5f, {.delay = 0.3f, .relative = true});
    RunTo(0.2);
    label.transform.localPosition.y = 100;   // moved by someone else during the delay
    Run(1.0f);
    EXPECT_FLOAT_EQ(label.transform.localPosition.y, 60);
}

// The parent sits at x 100 with a scale of 2, so the world target (300, 50) is (100, 25) in the
// child's local units. That local position is the start of the second move.
TEST_F(TweenTargets, WorldMoveLocalMoveScaleAndColoursReachTheirEnds) {
    GameObject& parent = engine.CreateObject("parent");
    parent.transform.localPosition = {100, 0, 0};
    parent.transform.localScale = {2, 2, 1};
    GameObject& child = engine.CreateObject("child", &parent.transform);
    auto& sprite = child.AddComponent<engine::SpriteRenderer>();
    auto& image = child.AddComponent<engine::Image>();

    tweens.Move(child.transform, {300, 50, 0}, 0.5f);
    tweens.ScaleTo(parent.transform, {2, 2, 1}, 0.5f);   // keeps the parent as it is
    tweens.ColorTo(sprite, {1, 0, 0, 0.5f}, 0.5f);
    tweens.FadeTo(image, 0.25f, 0.5f);
    Run(0.51);
    EXPECT_NEAR(child.transform.position().x, 300, 1e-3f);
    EXPECT_NEAR(child.transform.position().y, 50, 1e-3f);
    EXPECT_NEAR(child.transform.localPosition.x, 100, 1e-3f) << "(300 - 100) / 2 in the parent's units";
    EXPECT_EQ(sprite.color, (engine::Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(image.color.a, 0.25f);
    EXPECT_EQ(image.color.r, 1) << "a fade leaves the colour alone";

    tweens.MoveLocal(child.transform, {0, -20, 1}, 0.5f, {.ease = Ease::Linear});
    Run(0.25);
    // Halfway from 100 to 0.
    EXPECT_NEAR(child.transform.localPosition.x, 50, 1e-3f);
    EXPECT_NEAR(child.transform.localPosition.y, 2.5f, 1e-3f);   // from 25 towards -20
}

// Kill returns how many tweens it stopped and counts waiting ones too. By default values stay
// where they are and no completion runs; with true, each tween jumps to its end and its completion
// runs.
TEST_F(TweenTargets, KillStopsEveryTweenOfItsTargetWithoutCompletingThemUnlessAsked) {
    GameObject& note = engine.CreateObject("note");
    GameObject& other = engine.CreateObject("other");
    int noteDone = 0, otherDone = 0;
    tweens.MoveLocal(note.transform, {0, -100, 0}, 1, {.ease = Ease::Linear, .onComplete = [&] { ++noteDone; }});
    tweens.ScaleTo(note.transform, {2, 2, 2}, 1, {.delay = 0.5f, .onComplete = [&] { ++noteDone; }});
    tweens.MoveLocal(other.transform, {0, -100, 0}, 1, {.onComplete = [&] { ++otherDone; }});
    Run(0.5);
    EXPECT_TRUE(tweens.IsTweening(note.transform));
    EXPECT_EQ(tweens.Kill(note.transform), 2);
    EXPECT_FALSE(tweens.IsTweening(note.transform));
    EXPECT_NEAR(note.transform.localPosition.y, -50, 0.01f) << "left where it was";
    Run(1);
    EXPECT_EQ(noteDone, 0);
    // The other object's tween must survive the kill and finish, which shows that the target is
    // what selects the tweens.
    EXPECT_EQ(otherDone, 1);

    tweens.MoveLocal(note.transform, {0, 100, 0}, 1, {.onComplete = [&] { ++noteDone; }});
    tweens.ScaleTo(note.transform, {3, 3, 3}, 1, {.delay = 5, .onComplete = [&] { ++noteDone; }});
    EXPECT_EQ(tweens.Kill(note.transform, true), 2);
    EXPECT_EQ(note.transform.localPosition.y, 100);
    EXPECT_EQ(note.transform.localScale, (Vec3{3, 3, 3})) << "a waiting tween is completed too";
    EXPECT_EQ(noteDone, 2);
    // The tweens were removed when they were completed, so a second call finds none and no
    // completion runs twice.
    EXPECT_EQ(tweens.Kill(note.transform, true), 0);
    EXPECT_EQ(noteDone, 2);
}

// The number tween writes to no component; the text is merely its owner, and that is enough for
// Kill to find it. The object's own kill then gathers the tweens of its other component and of its
// transform, hence 1 and then 2.
TEST_F(TweenTargets, KillByObjectOrOwnerReachesComponentAndNumberTweens) {
    GameObject& screen = engine.CreateObject("screen");
    auto& group = screen.AddComponent<engine::CanvasGroup>();
    auto& text = screen.AddComponent<engine::Text>();
    tweens.FadeTo(group, 0, 1);
    tweens.MoveLocalX(screen.transform, 5, 1);
    int counted = 0;
    tweens.Integer(&text, 0, 10, 1, [&](int) { ++counted; });
    EXPECT_TRUE(tweens.IsTweening(group));
    EXPECT_EQ(tweens.Kill(text), 1);
    EXPECT_EQ(tweens.Kill(screen), 2);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
    Run(1);
    // Nothing was stepped before the kills, so zero also shows that making a tween with a duration
    // does not call its update.
    EXPECT_EQ(counted, 0);
}

// Covers both kinds of link to an object: a transform being moved, and a component that owns a
// number tween. When either goes, its tween is dropped without a completion and without another
// update.
TEST_F(TweenTargets, ADestroyedTargetEndsItsTweensQuietly) {
    GameObject& note = engine.CreateObject("note");
    GameObject& owner = engine.CreateObject("owner");
    auto& text = owner.AddComponent<engine::Text>();
    int completions = 0, updates = 0;
    const auto move = tweens.MoveLocal(note.transform, {0, -10, 0}, 1, {.onComplete = [&] { ++completions; }});
    tweens.Number(&text, 0, 1, 1, [&](float) { ++updates; }, {.onComplete = [&] { ++completions; }});
    Run(0.1);
    engine.Destroy(note);
    engine.Destroy(owner);
    engine.Frame();   // the objects go at a step's end
    // Taken after the objects are gone; the two seconds that follow are longer than either tween
    // had left.
    const int updatesBefore = updates;
    Run(2);
    EXPECT_FALSE(tweens.IsActive(move));
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(updates, updatesBefore);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
class TweenFrames : public core_test::EngineTest {};

TEST_F(TweenFrames, TheEnginesRunnerFreezesAtTimeScaleZeroWhileAnUnscaledTweenGoesOn) {
    GameObject& note = engine.CreateObject("note");
    // The engine's own runner, advanced by its frames rather than by hand as in the tests above.
    Tweens& tweens = engine.Extension<Tweens>();
    float unscaled = 0;
    tweens.MoveLocal(note.transform, {0, -600, 0}, 1, {.ease = Ease::Linear});
    tweens.Number(nullptr, 0, 1, 1, [&](float v) { unscaled = v; }, {.ease = Ease::Linear, .unscaledTime = true});
    Frames(30);
    const float y = note.transform.localPosition.y;
    // The bounds allow for anything between a third and two thirds of the second, so the test does
    // not hang on the exact frame count.
    EXPECT_LT(y, -200);
    EXPECT_GT(y, -400);

    engine.time().SetTimeScale(0);
    const float realBefore = unscaled;
    Frames(30);
    // Exact equality is meant: at time scale zero not even a tiny movement is allowed.
    EXPECT_EQ(note.transform.localPosition.y, y) << "paused";
    EXPECT_GT(unscaled, realBefore);

    engine.time().SetTimeScale(1);
    Frames(40);
    EXPECT_EQ(note.transform.localPosition.y, -600);
    // Zero also shows that the unscaled tween ran out, having gone on through the pause.
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

}  // namespace
