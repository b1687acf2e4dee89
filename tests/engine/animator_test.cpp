// Animation state machines: transitions from integer parameters, frame timing, and the
// Animator component showing frames on a renderer through the engine's late step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/Render.h"
#include "engine/UI.h"
#include "tests/engine/core_support.h"

namespace {

using engine::AnimatorCondition;
using engine::AnimatorController;
using engine::AnimatorState;
using engine::AnimatorTransition;
using engine::Sprite;
using engine::StateMachine;
using Check = AnimatorCondition::Test;

// Sprites named "<state><n>", kept alive by the fixture.
struct SpriteStore {
    // Each sprite has its own allocation, so the raw pointers handed out stay valid when later
    // Make calls grow this vector. The store has to outlive every state machine that still shows
    // one of its sprites.
    std::vector<std::unique_ptr<Sprite>> store;
    // Adds count new sprites on each call, even for a state name used before, and numbers them
    // from zero: Make("left", 4) gives left0 to left3. Tests compare these names to tell which
    // pose and which frame is showing.
    std::vector<const Sprite*> Make(const std::string& state, int count) {
        std::vector<const Sprite*> out;
        for (int i = 0; i < count; ++i) {
            store.push_back(std::make_unique<Sprite>());
            store.back()->name = state + std::to_string(i);
            out.push_back(store.back().get());
        }
        return out;
    }
};

// A singing figure: "direct" 0 idle, 1..4 a lane, 5 a miss; from any state.
std::shared_ptr<AnimatorController> Figure(SpriteStore& frames) {
    // Every call builds a fresh controller, so a test may change its states or transitions without
    // touching another machine's.
    auto c = std::make_shared<AnimatorController>();
    c->parameters = {{"direct", 0}};
    const char* names[] = {"idle", "left", "down", "up", "right", "miss"};
    for (int i = 0; i < 6; ++i) {
        // All poses run at 10 frames a second, so a frame lasts 0.1 s and four last 0.4 s. Only
        // idle loops; the others stop on their last frame.
        c->states.push_back({names[i], frames.Make(names[i], 4), 10, i == 0, ""});
        // The empty source name makes the transition apply from any state. The loop index is both
        // the value compared with "direct" and the state's position, so reordering the names
        // changes which number picks which pose.
        c->transitions.push_back({"", names[i], {{"direct", Check::Equals, i}}, false, false});
    }
    return c;
}

// Turns a missing frame into readable text, since a state may have no sprites and frame() can then
// be null.
std::string FrameName(const StateMachine& m) { return m.frame() ? m.frame()->name : "(none)"; }

TEST(StateMachines, TheDirectParameterPicksThePoseFromAnyState) {
    SpriteStore frames;
    StateMachine m(Figure(frames));
    EXPECT_EQ(m.stateName(), "idle") << "the first state is the default";
    const struct {
        int direct;
        const char* state;
    } steps[] = {{1, "left"}, {4, "right"}, {5, "miss"}, {0, "idle"}, {3, "up"}, {2, "down"}, {9, "down"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.direct);
        EXPECT_TRUE(m.SetInteger("direct", s.direct));
        EXPECT_EQ(m.GetInteger("direct"), s.direct);
        m.Step(0.01f);
        EXPECT_EQ(m.stateName(), s.state);
        EXPECT_EQ(m.frameIndex(), 0) << "a new state starts at its first frame";
    }
}

TEST(StateMachines, SettingTheValueItAlreadyHasDoesNotRestartThePose) {
    SpriteStore frames;
    StateMachine m(Figure(frames));
    m.SetInteger("direct", 2);
    m.Step(0.01f);
    // Three steps of 0.1 s at 10 frames a second move the pose from down0 to down3. Had the
    // repeated SetInteger re-entered the state, it would be back near its first frame.
    for (int i = 0; i < 3; ++i) {
        m.SetInteger("direct", 2);   // held lane: set every frame
        m.Step(0.1f);
    }
    EXPECT_EQ(m.stateName(), "down");
    EXPECT_EQ(FrameName(m), "down3") << "frames went on";

    auto c = Figure(frames);
    // Index 2 is the transition into "down". With toSelf set it may fire while "down" is already
    // current, so every step on which "direct" is 2 enters the state again.
    c->transitions[2].toSelf = true;
    StateMachine restarting(c);
    restarting.SetInteger("direct", 2);
    restarting.Step(0.01f);
    restarting.Step(0.25f);
    // A step of no length lets the transition fire without adding time, so the frame index shows
    // the restart alone. Without a restart, the 0.25 s before it would have left the pose on frame
    // 2.
    restarting.Step(0.0f);
    EXPECT_EQ(restarting.frameIndex(), 0) << "toSelf: restarts whenever it holds";
}

TEST(StateMachines, FramesFollowTheClockLoopingOrHoldingTheLast) {
    SpriteStore frames;
    auto c = std::make_shared<AnimatorController>();
    // 8 frames a second stepped by 1/16 s: every time is exact in binary.
    c->states = {{"spin", frames.Make("spin", 3), 8, true, ""}, {"pop", frames.Make("pop", 3), 8, false, ""}};
    StateMachine m(c);
    std::vector<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        m.Step(0.0625f);
        seen.push_back(FrameName(m));
    }
    // A frame lasts two steps, and the name is read after the step. The second step reaches 0.125
    // s and shows spin1, the fourth 0.25 s and spin2, the sixth 0.375 s, where the three frames
    // wrap to spin0.
    EXPECT_EQ(seen, (std::vector<std::string>{"spin0", "spin1", "spin1", "spin2", "spin2", "spin0", "spin0", "spin1"}));

    EXPECT_TRUE(m.Play("pop"));
    EXPECT_FALSE(m.finished());
    // Ten steps make 0.625 s, well past the 0.375 s that three frames take, so a one-shot has to
    // hold pop2 rather than wrap.
    for (int i = 0; i < 10; ++i) m.Step(0.0625f);
    EXPECT_EQ(FrameName(m), "pop2");
    EXPECT_TRUE(m.finished());
    EXPECT_TRUE(m.Play("pop")) << "playing the current state starts it over";
    EXPECT_EQ(FrameName(m), "pop0");
    // A refused Play leaves the current state as it was.
    EXPECT_FALSE(m.Play("nothing"));
    EXPECT_EQ(m.stateName(), "pop");
}

TEST(StateMachines, AtEndTransitionsWaitForAOneShotAndConditionsCompare) {
    SpriteStore frames;
    auto c = std::make_shared<AnimatorController>();
    c->parameters = {{"level", 0}};
    c->states = {{"idle", {}, 10, true, ""}, {"Animation", frames.Make("click", 2), 10, false, ""},
                 {"high", {}, 10, true, ""}};
    // In each entry the first flag makes the transition wait for the state's end and the second is
    // toSelf. Several conditions must all hold: idle goes to high only for levels 3 and 4.
    c->transitions = {
        {"Animation", "idle", {}, true, false},
        {"idle", "high", {{"level", Check::Greater, 2}, {"level", Check::Less, 5}}, false, false},
        {"high", "idle", {{"level", Check::NotEqual, 3}}, false, false},
        {"idle", "ghost", {}, false, false},                              // unknown state: left out
        {"idle", "high", {{"nope", Check::Equals, 1}}, false, false},     // unknown parameter: left out
    };
    core_test::CapturedLog log;
    StateMachine m(c);
    // One error for each entry left out. The entry to "ghost" has no conditions, so if it were
    // kept it would compete for every step spent in idle.
    EXPECT_EQ(log.Lines(spdlog::level::err).size(), 2u);

    m.Play("Animation");
    // Two frames at 10 a second last 0.2 s: 0.15 s is inside the second one, and the next 0.1 s
    // passes the end. The empty step then gives the waiting transition a chance to fire.
    m.Step(0.15f);
    EXPECT_EQ(m.stateName(), "Animation") << "still playing its second frame";
    m.Step(0.1f);
    m.Step(0.0f);
    EXPECT_EQ(m.stateName(), "idle");

    const struct {
        int level;
        const char* state;
    } steps[] = {{2, "idle"}, {5, "idle"}, {3, "high"}, {3, "high"}, {4, "idle"}, {4, "high"}, {3, "high"}};
    for (const auto& s : steps) {
        m.SetInteger("level", s.level);
        m.Step(0.01f);
        EXPECT_EQ(m.stateName(), s.state) << "level " << s.level;
    }
    EXPECT_FALSE(m.SetInteger("nope", 1));
    EXPECT_EQ(m.GetInteger("nope"), 0);
}

// ---------------------------------------------------------------------------------------------
class Animators : public core_test::EngineTest {
protected:
    // At 0.05 s per engine frame, a 10 frames a second animation changes its sprite every second
    // engine frame.
    Animators() : EngineTest(platform::headless::HeadlessOptions{.frameLength = 0.05}) {}
    SpriteStore frames;
};

TEST_F(Animators, TheAnimatorShowsFramesOnItsObjectsRendererOrANamedChildsImage) {
    engine::GameObject& figure = engine.CreateObject("figure");
    auto& body = figure.AddComponent<engine::SpriteRenderer>();
    engine::GameObject& face = engine.CreateObject("face", &figure.transform);
    auto& faceImage = face.AddComponent<engine::Image>();
    auto controller = Figure(frames);
    controller->states[5].target = "face";   // the miss pose draws on the face
    auto& animator = figure.AddComponent<engine::Animator>();
    animator.SetController(controller);
    // Setting the controller shows the default state's first sprite at once, before any engine
    // frame has run.
    EXPECT_EQ(body.sprite->name, "idle0");

    animator.SetInteger("direct", 1);
    engine.Frame();
    EXPECT_EQ(animator.CurrentState(), "left");
    EXPECT_EQ(body.sprite->name, "left0");
    // The clock's first frame adds no time, so these two supply the 0.1 s that leads from left0 to
    // left1.
    engine.Frame();
    engine.Frame();
    EXPECT_EQ(body.sprite->name, "left1");

    animator.SetInteger("direct", 5);
    engine.Frame();
    EXPECT_EQ(faceImage.sprite->name, "miss0");
    // A state with a target draws only there, so the figure's own renderer keeps the last sprite
    // it was given.
    EXPECT_EQ(body.sprite->name, "left1") << "untouched";

    core_test::CapturedLog log;
    // Neither name exists in the controller. Each call logs one line and the current state stays.
    animator.SetInteger("speed", 3);
    animator.Play("dance");
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(animator.CurrentState(), "miss");
}

TEST_F(Animators, ADisabledOrFrozenAnimatorHoldsItsFrameAndCarriesOnAfterwards) {
    engine::GameObject& note = engine.CreateObject("note");
    auto& arrow = note.AddComponent<engine::SpriteRenderer>();
    auto c = std::make_shared<AnimatorController>();
    c->states = {{"longNote", frames.Make("long", 4), 10, true, ""}};
    auto& animator = note.AddComponent<engine::Animator>();
    animator.SetController(c);
    engine.Frame();   // the clock's first frame is empty
    engine.Frame();
    engine.Frame();
    EXPECT_EQ(arrow.sprite->name, "long1");

    animator.SetEnabled(false);
    // These 0.2 s would carry a running animation two sprites further. Afterwards two enabled
    // frames lead only to long2, so the disabled time is not caught up.
    for (int i = 0; i < 4; ++i) engine.Frame();
    EXPECT_EQ(arrow.sprite->name, "long1");
    animator.SetEnabled(true);
    engine.Frame();
    engine.Frame();
    EXPECT_EQ(arrow.sprite->name, "long2");

    // A time scale of zero gives the animator frames without any length, so it holds its place
    // while still enabled.
    engine.time().SetTimeScale(0);
    for (int i = 0; i < 4; ++i) engine.Frame();
    EXPECT_EQ(arrow.sprite->name, "long2");
    engine.time().SetTimeScale(1);
    engine.Frame();
    engine.Frame();
    EXPECT_EQ(arrow.sprite->name, "long3");
}

}  // namespace
