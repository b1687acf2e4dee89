// Keys and pointers from scripted events, pause and quit, the UI hook, the main-thread queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/engine/core_support.h"

namespace {

using core_test::EngineTest;
using engine::Key;

// Frames are 0.1 s long: frame n (from 1) polls the events due by time (n - 1) * 0.1.
class InputTest : public EngineTest {
protected:
    InputTest() : EngineTest({.frameLength = 0.1}) {}
    const engine::Input& in() const { return engine.input(); }
};

TEST_F(InputTest, KeysReadDownUpAndHeldInTheFrameTheirEventsArrive) {
    // An event shows up in the first frame that polls at or after its time: the press at 0.05 in
    // frame 2 (t = 0.1), the release at 0.25 in frame 4 (t = 0.3).
    platform.PressKey(Key::Left, 0.05);
    platform.ReleaseKey(Key::Left, 0.25);
    platform.PressKey(Key::Up, 0.31);     // pressed and released inside one frame
    platform.ReleaseKey(Key::Up, 0.33);
    platform.PressKey(Key::Right, 0.32);
    platform.PressKey(Key::Right, 0.34);  // a repeat while held changes nothing
    struct Expect {
        bool leftDown, leftHeld, leftUp, upDown, upHeld, upUp, rightDown;
    };
    // One row for each frame. Down and up hold for a single frame, while held lasts from the press
    // until the frame of the release, where it is already false.
    const Expect frames[] = {
        {false, false, false, false, false, false, false},   // t = 0
        {true, true, false, false, false, false, false},     // t = 0.1
        {false, true, false, false, false, false, false},    // t = 0.2
        {false, false, true, false, false, false, false},    // t = 0.3
        {false, false, false, true, false, true, true},      // t = 0.4
        {false, false, false, false, false, false, false},
    };
    // i counts from 0, so i == 1 is frame 2. The times checked below are those of the events
    // themselves, not of the poll that delivered them: 0.05, not 0.1.
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        engine.Frame();
        const Expect& e = frames[i];
        EXPECT_EQ(in().GetKeyDown(Key::Left), e.leftDown) << "frame " << i + 1;
        EXPECT_EQ(in().GetKey(Key::Left), e.leftHeld) << "frame " << i + 1;
        EXPECT_EQ(in().GetKeyUp(Key::Left), e.leftUp) << "frame " << i + 1;
        EXPECT_EQ(in().GetKeyDown(Key::Up), e.upDown) << "frame " << i + 1;
        EXPECT_EQ(in().GetKey(Key::Up), e.upHeld) << "frame " << i + 1;
        EXPECT_EQ(in().GetKeyUp(Key::Up), e.upUp) << "frame " << i + 1;
        EXPECT_EQ(in().GetKeyDown(Key::Right), e.rightDown) << "frame " << i + 1;
        if (i == 1) {
            EXPECT_DOUBLE_EQ(in().KeyDownTime(Key::Left), 0.05);
        }
        if (i == 3) {
            EXPECT_DOUBLE_EQ(in().KeyUpTime(Key::Left), 0.25);
        }
        if (i == 4) {
            EXPECT_DOUBLE_EQ(in().KeyDownTime(Key::Up), 0.31);
            // Frame 5 takes the events at 0.31, 0.32, 0.33 and 0.34. Index 1 is the press of Right
            // and index 2 the release of Up, although they were queued the other way round. The
            // repeated press is still listed, even if it changes no key state.
            ASSERT_EQ(in().Events().size(), 4u);   // in time order, with their own times
            EXPECT_DOUBLE_EQ(in().Events()[1].time, 0.32);
            EXPECT_EQ(in().Events()[2].kind, engine::InputEvent::Kind::KeyUp);
        }
    }
    // Left went down in frame 2 and up in frame 4; by frame 6 its press time reads negative, which
    // stands for no time to report.
    EXPECT_LT(in().KeyDownTime(Key::Left), 0);
    // None and Count can be asked for like real keys and read as not held.
    EXPECT_FALSE(in().GetKey(Key::None));
    EXPECT_FALSE(in().GetKey(Key::Count));
}

TEST_F(InputTest, PointersReportPressHoldAndLiftWithPositions) {
    platform.PointerDown({10, 20}, 0.05);
    platform.PointerMove({15, 25}, 0.15);
    platform.PointerUp({30, 40}, 0.25);
    // The first frame polls at time 0 and finds nothing. The three after it take the press, the
    // move and the lift, one each.
    engine.Frame();
    engine.Frame();
    EXPECT_TRUE(in().GetPointerDown());
    EXPECT_TRUE(in().GetPointer());
    EXPECT_EQ(in().PointerPosition(), (engine::Vec2{10, 20}));
    engine.Frame();
    EXPECT_FALSE(in().GetPointerDown());
    EXPECT_TRUE(in().GetPointer());
    EXPECT_EQ(in().PointerPosition(), (engine::Vec2{15, 25}));
    engine.Frame();
    EXPECT_TRUE(in().GetPointerUp());
    EXPECT_FALSE(in().GetPointer());
    // The press position stays where the finger went down, through the move and the lift, while
    // PointerPosition follows the latest event.
    EXPECT_EQ(in().Pointer(0)->pressPosition, (engine::Vec2{10, 20}));
    EXPECT_EQ(in().PointerPosition(), (engine::Vec2{30, 40}));
    // kMaxPointers is one past the last valid index, so the lookup gives null instead of reading
    // beyond the slots.
    EXPECT_EQ(in().Pointer(engine::Input::kMaxPointers), nullptr);
}

// The UI's place in the frame: after input, before any Update; a claim is visible to Update.
class ClaimsPresses : public engine::IFrameSystem {
public:
    void Step(engine::Engine& e) override {
        for (const engine::InputEvent& ev : e.input().Events())
            if (ev.kind == engine::InputEvent::Kind::PointerDown) e.input().Claim(ev.pointer);
    }
};

class ReadsClaims : public engine::Behaviour {
public:
    std::vector<bool> claimedPresses;

protected:
    void Update() override {
        // GetPointerDown is true only in the frame of the press, so each press adds one entry,
        // holding the claim as Update saw it.
        if (engine().input().GetPointerDown(1)) claimedPresses.push_back(engine().input().Pointer(1)->claimed);
    }
};

TEST_F(InputTest, InputSystemsRunBeforeUpdate) {
    ClaimsPresses ui;
    engine.AddSystem(engine::FramePhase::Input, ui);
    auto& reader = engine.CreateObject("reader").AddComponent<ReadsClaims>();
    platform.PointerDown({0, 0}, 0.05, 1);
    Frames(3);
    // With the claiming system gone, the second press must arrive unclaimed: a claim belongs to
    // one press and does not stick to the pointer index.
    engine.RemoveSystem(ui);
    platform.PointerUp({0, 0}, 0.25, 1);
    platform.PointerDown({0, 0}, 0.35, 1);
    // These frames poll at 0.3, 0.4 and 0.5: the first takes the lift at 0.25, the second the
    // press at 0.35.
    Frames(3);
    EXPECT_EQ(reader.claimedPresses, (std::vector<bool>{true, false}));
}

TEST_F(InputTest, PauseResumeAndQuitArriveAsEvents) {
    engine.CreateObject("r").AddComponent<core_test::Recorder>(log, "r");
    engine.Frame();
    log.Take();
    // The script never releases Space, so the key-up seen in the paused frame can only come from
    // the pause itself.
    platform.PressKey(Key::Space, 0.05);
    platform.QueueKind(engine::InputEvent::Kind::AppPause, 0.15);
    platform.QueueKind(engine::InputEvent::Kind::AppPause, 0.16);   // a second pause is the same pause
    platform.QueueKind(engine::InputEvent::Kind::AppResume, 0.25);
    platform.QueueKind(engine::InputEvent::Kind::Quit, 0.35);
    engine.Frame();
    EXPECT_TRUE(in().GetKey(Key::Space));
    engine.Frame();
    EXPECT_TRUE(engine.app().isPaused());
    EXPECT_TRUE(in().GetKeyUp(Key::Space));   // what was held is let go while away
    engine.Frame();
    EXPECT_FALSE(engine.app().isPaused());
    EXPECT_FALSE(engine.IsQuitRequested());
    engine.Frame();
    EXPECT_TRUE(engine.IsQuitRequested());
    // Update lines are left out, so the check is only about the hooks: two pause events in a row
    // give one Pause.
    std::vector<std::string> hooks;
    for (const std::string& l : log.Take())
        if (l != "r.Update") hooks.push_back(l);
    EXPECT_EQ(hooks, (std::vector<std::string>{"r.Pause", "r.Resume"}));
    EXPECT_EQ(engine.app().platformName(), "headless");
    EXPECT_FALSE(engine.app().version.empty());
}

TEST_F(InputTest, WorkPostedFromOtherThreadsRunsOnTheMainThreadBeforeUpdate) {
    auto& r = engine.CreateObject("r").AddComponent<core_test::Recorder>(log, "r");
    engine.Frame();
    log.Take();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The task runs long after this loop has moved on, so it takes its own copy of t; a
            // reference would dangle once the thread's function has returned.
            for (int i = 0; i < 100; ++i) engine.mainThread().Post([this, t] { log.Add("task " + std::to_string(t)); });
        });
    // Joining before the frame puts all 400 tasks in the queue, which makes the count below exact.
    for (auto& t : threads) t.join();
    const std::thread::id main = std::this_thread::get_id();
    bool onMain = false;
    engine.mainThread().Post([&] {
        onMain = std::this_thread::get_id() == main;
        // Posted from inside a running task, so it waits for the next frame. If the same drain
        // took it, the count below would be one higher.
        engine.mainThread().Post([this] { log.Add("posted while draining"); });
    });
    r.onUpdate = [&] { log.Add("update"); };
    engine.Frame();
    std::vector<std::string> lines = log.Take();
    // 400 task lines, then two from the one Update: "r.Update" from the recorder and "update" from
    // the callback.
    ASSERT_EQ(lines.size(), 400u + 2);
    EXPECT_EQ(lines[400], "r.Update");   // every task first, then the frame's Update
    EXPECT_TRUE(onMain);
    engine.Frame();
    lines = log.Take();
    EXPECT_EQ(lines.front(), "posted while draining");
}

// A sender that posts faster than its tasks run (a server flooding small messages, each one a
// disk write) must slow only itself: every frame still comes, and nothing is lost or reordered.
TEST_F(InputTest, SlowPostedWorkIsSpreadOverFramesInOrderAndNeverHoldsAFrameBack) {
    auto& r = engine.CreateObject("r").AddComponent<core_test::Recorder>(log, "r");
    engine.Frame();
    log.Take();
    constexpr int kTasks = 20;
    // sleep_for never returns early, so two tasks of half the budget always use it up, on a fast
    // machine too.
    constexpr auto kTaskTime = engine::Engine::kMainThreadBudget / 2;
    std::vector<int> ran;
    for (int i = 0; i < kTasks; ++i) {
        engine.mainThread().Post([&ran, i, kTaskTime] {
            std::this_thread::sleep_for(kTaskTime);
            ran.push_back(i);
        });
    }
    int updates = 0;
    r.onUpdate = [&] { ++updates; };
    int frames = 0;
    std::size_t mostInOneFrame = 0;
    // Runs until all 21 tasks are done, the 20 queued above and the one posted on the way. The
    // limit of 200 frames ends the loop if the queue stops moving, and the size check after it
    // then fails.
    while (ran.size() < kTasks + 1u && frames < 10 * kTasks) {
        const std::size_t before = ran.size();
        // After three frames of at most two tasks each, at least 14 of the 20 are still waiting,
        // so this post really does join a backlog.
        if (frames == 3) engine.mainThread().Post([&ran] { ran.push_back(-1); });
        engine.Frame();
        ++frames;
        mostInOneFrame = std::max(mostInOneFrame, ran.size() - before);
        EXPECT_GT(ran.size(), before) << "every frame takes at least one";
    }
    EXPECT_EQ(updates, frames);
    // Two tasks fill the budget, and the frame stops there, however slow the machine.
    EXPECT_LE(mostInOneFrame, 2u);
    ASSERT_EQ(ran.size(), kTasks + 1u);
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(ran[i], i) << "what waits keeps its place";
    EXPECT_EQ(ran.back(), -1) << "a later post waits behind the backlog";
    EXPECT_EQ(engine.mainThread().PendingCount(), 0u);
}

}  // namespace
