// Routines, their waits and cancellation, and delayed member calls.
#include <gtest/gtest.h>

#include "engine/Tween.h"
#include "tests/engine/core_support.h"

namespace {

using core_test::EngineTest;
using core_test::Log;
using engine::NextFrame;
using engine::Routine;
using engine::WaitForSeconds;
using engine::WaitForSecondsRealtime;
using engine::WaitUntil;
using Lines = std::vector<std::string>;

// Counts how many of its kind are alive: a routine's locals must die with the routine.
struct Guard {
    // Shared by every routine in these tests and not reset between them, so a test that ends with
    // a guard alive also upsets the counts of the tests that follow.
    static inline int alive = 0;
    Guard() { ++alive; }
    ~Guard() { --alive; }
};

// Note is public so that its member pointer can be handed to Invoke, while fixedSteps lets a test
// see whether fixed steps ran at all.
class Host : public engine::Behaviour {
public:
    int fixedSteps = 0;
    void Note() { ++notes; }
    int notes = 0;

protected:
    void FixedUpdate() override { ++fixedSteps; }
};

// The host exists before any frame has run, so a test that needs a moving clock runs a frame
// first. The reference is of no use once a test destroys the host's object.
class Routines : public EngineTest {
protected:
    Routines() : host(engine.CreateObject("host").AddComponent<Host>()) {}

    // The frame (counted from 1) in which `finished` was first seen true.
    int FrameWhen(const bool& finished, int limit = 400) {
        // The frame runs before the flag is read, so a flag that is already true gives 1, not 0.
        for (int i = 1; i <= limit; ++i) {
            engine.Frame();
            if (finished) return i;
        }
        // No frame has this number, so a wait that does not end fails the caller's comparison
        // instead of looping on.
        return -1;
    }
    std::uint64_t Frame() const { return engine.time().frameCount(); }

    Host& host;
};

// The routine keeps references to `flag` and `resumedIn`, so the caller's variables must outlive
// it. A kind other than 0, 1 or 2 waits for nothing and sets the flag straight away.
Routine SetAfter(engine::Engine& e, int kind, float seconds, bool& flag, std::uint64_t& resumedIn) {
    Guard guard;
    if (kind == 0) co_await WaitForSeconds{seconds};
    if (kind == 1) co_await WaitForSecondsRealtime{seconds};
    if (kind == 2) co_await NextFrame{};
    resumedIn = e.time().frameCount();
    flag = true;
}

TEST_F(Routines, EachWaitResumesInTheRightFrame) {
    engine.Frame();   // frame 1: the clock starts
    struct Case {
        const char* what;
        int kind;
        float seconds;
        float timeScale;
        std::uint64_t framesLater;
    };
    // At half speed a frame of 1/60 s adds 1/120 s of scaled time, so one scaled second takes 120
    // frames. If the real-time wait followed its scale of 0.25, it would take 240 frames instead
    // of 60.
    const Case cases[] = {
        {"one scaled second at 60 fps", 0, 1, 1, 60},
        {"one scaled second at half speed", 0, 1, 0.5f, 120},
        {"zero seconds is still the next frame", 0, 0, 1, 1},
        {"one real second ignores the scale", 1, 1, 0.25f, 60},
        {"next frame", 2, 0, 1, 1},
    };
    for (const Case& c : cases) {
        engine.time().SetTimeScale(c.timeScale);
        bool done = false;
        std::uint64_t resumedIn = 0;
        // Frames add up over the cases, so each one is measured from its own start.
        const std::uint64_t startedIn = Frame();
        host.StartCoroutine(SetAfter(engine, c.kind, c.seconds, done, resumedIn));
        // StartCoroutine runs the body up to its first wait, so even a wait of zero seconds must
        // leave the flag unset here.
        EXPECT_FALSE(done) << c.what;
        // The limit of 400 is well above the longest case. If the routine did not resume,
        // resumedIn would stay 0 and the unsigned subtraction below would wrap to a huge number
        // and fail.
        FrameWhen(done);
        EXPECT_EQ(resumedIn - startedIn, c.framesLater) << c.what;
    }
    EXPECT_EQ(Guard::alive, 0);
}

TEST_F(Routines, WaitUntilResumesOnTheFirstFrameItsConditionHolds) {
    int counter = 0;
    bool done = false;
    std::uint64_t resumedIn = 0;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
    // coroutine's frame, but captures would live in the lambda object, a temporary that is gone
    // after this statement, while the routine still waits.
    host.StartCoroutine([](engine::Engine& e, int& c, bool& d, std::uint64_t& at) -> Routine {
        co_await WaitUntil{[&c] { return c >= 3; }};
        at = e.time().frameCount();
        d = true;
    }(engine, counter, done, resumedIn));
    for (int i = 0; i < 5; ++i) {
        ++counter;   // 1, 2, 3: the routine sees 3 in the third frame
        engine.Frame();
    }
    EXPECT_TRUE(done);
    // No frame ran before the loop, so the engine's frame number and the counter go up together.
    EXPECT_EQ(resumedIn, 3u);
}

// Calling this only creates the routine. Its body, and so its first log line, waits until
// something starts or awaits it.
Routine Child(Log& log, int n) {
    log.Add("child " + std::to_string(n) + " begins");
    co_await NextFrame{};
    log.Add("child " + std::to_string(n) + " ends");
}

Routine Parent(Log& log) {
    log.Add("parent begins");
    co_await Child(log, 1);
    log.Add("parent between");
    // Kept in a variable so that the same routine can be awaited twice; the first child is a
    // temporary and can be awaited just once.
    Routine second = Child(log, 2);
    co_await second;
    co_await second;   // already finished: goes straight on
    log.Add("parent ends");
}

TEST_F(Routines, AwaitingARoutineRunsItToItsEndInside) {
    const engine::RoutineHandle h = host.StartCoroutine(Parent(log));
    EXPECT_EQ(log.Take(), (Lines{"parent begins", "child 1 begins"}));
    EXPECT_TRUE(host.IsRunning(h));
    engine.Frame();
    // The end of a child resumes its parent within the same frame, and the parent runs on to its
    // next wait. Two children with one wait each therefore cost two frames in all.
    EXPECT_EQ(log.Take(), (Lines{"child 1 ends", "parent between", "child 2 begins"}));
    engine.Frame();
    EXPECT_EQ(log.Take(), (Lines{"child 2 ends", "parent ends"}));
    EXPECT_FALSE(host.IsRunning(h));
    EXPECT_EQ(engine.routines().RunningCount(), 0u);
}

// The loop has no exit, so the guard goes only when the routine itself is destroyed from outside.
Routine Forever(int& ticks) {
    Guard guard;
    for (;;) {
        ++ticks;
        co_await NextFrame{};
    }
}

// With a guard at each level, the count reaches 0 only if stopping the outer routine also destroys
// the one it is awaiting.
Routine NestedForever(int& ticks) {
    Guard guard;
    co_await Forever(ticks);
}

TEST_F(Routines, StoppingEndsARoutineAndItsLocalsHoweverItIsStopped) {
    struct Case {
        const char* what;
        std::function<void(engine::RoutineHandle)> stop;
        bool objectSurvives;
    };
    // The stop functions capture these two by reference, so they act on the object and host of the
    // current pass and must be declared before the table.
    engine::GameObject* target = nullptr;
    Host* owner = nullptr;
    const Case cases[] = {
        {"StopCoroutine", [&](engine::RoutineHandle h) { owner->StopCoroutine(h); }, true},
        {"StopAllCoroutines", [&](engine::RoutineHandle) { owner->StopAllCoroutines(); }, true},
        {"deactivating the object", [&](engine::RoutineHandle) { target->SetActive(false); }, true},
        {"destroying the object", [&](engine::RoutineHandle) { engine.Destroy(*target); }, false},
    };
    for (const Case& c : cases) {
        target = &engine.CreateObject("target");
        owner = &target->AddComponent<Host>();
        int ticks = 0;
        const engine::RoutineHandle h = owner->StartCoroutine(NestedForever(ticks));
        Frames(3);
        // One tick at the start, before any frame, and one in each of the three frames.
        EXPECT_EQ(ticks, 4) << c.what;
        EXPECT_EQ(Guard::alive, 2) << c.what;
        c.stop(h);
        Frames(3);
        EXPECT_EQ(ticks, 4) << c.what;
        EXPECT_EQ(Guard::alive, 0) << c.what;
        // Once the object is destroyed, `owner` points at a host that no longer exists, so only
        // the surviving cases may ask it.
        if (c.objectSurvives) {
            EXPECT_FALSE(owner->IsRunning(h)) << c.what;
        }
    }
}

TEST_F(Routines, ARoutineCanStopItselfAndCannotStartOnAnInactiveObject) {
    // The routine takes the handle by reference because StartCoroutine returns it only after the
    // first part of the body has run. The wait before StopCoroutine gives the assignment time to
    // happen; without it the routine would read an empty handle.
    engine::RoutineHandle self;
    int after = 0;
    self = host.StartCoroutine([](Host& h, engine::RoutineHandle& me, int& a) -> Routine {
        Guard guard;
        co_await NextFrame{};
        h.StopCoroutine(me);   // takes effect when it next suspends
        ++a;
        co_await NextFrame{};
        ++a;
    }(host, self, after));
    Frames(3);
    // The increment after StopCoroutine still runs, but the wait that follows it is not resumed,
    // so the second one is not reached.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Guard::alive, 0);

    core_test::CapturedLog captured;
    host.gameObject().SetActive(false);
    int ticks = 0;
    // The refusal gives back a handle that tests false. The body did not run even to its first
    // wait, so there is no tick and no guard, and one line is logged.
    EXPECT_FALSE(host.StartCoroutine(Forever(ticks)));
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(Guard::alive, 0);
    EXPECT_EQ(captured.Lines().size(), 1u);
}

TEST_F(Routines, InvokeCallsAMemberAfterScaledTimeUntilCancelled) {
    engine.Frame();
    core_test::Recorder& r = engine.CreateObject("r").AddComponent<core_test::Recorder>(log, "r");
    log.Take();
    r.Invoke("Method", &core_test::Recorder::Method, 0.5f);
    r.Invoke("Other", &core_test::Recorder::Other, 0.5f);
    r.CancelInvoke("Other");
    EXPECT_TRUE(r.IsInvoking("Method"));
    EXPECT_FALSE(r.IsInvoking("Other"));
    // 29 frames of 1/60 s are about 0.483 s, just short of the 0.5 s delay.
    Frames(29);
    // The recorder also logs its Update in each frame, so the test counts one kind of line instead
    // of comparing the whole log.
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "r.Method"), 0);
    Frames(1);   // 30 frames of 1/60 s
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "r.Method"), 1);
    EXPECT_FALSE(r.IsInvoking());
    log.Take();

    r.InvokeRepeating("Method", &core_test::Recorder::Method, 0.1f, 0.25f);
    // At 60 frames a second 0.1 s is 6 frames and 0.25 s is 15, so the calls come in frames 6, 21
    // and 36.
    Frames(6 + 15 + 15);   // 0.1 s, then two repeats
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "r.Method"), 3);
    engine.time().SetTimeScale(0);   // frozen like everything scaled
    // At normal speed these 60 frames would bring four more calls.
    Frames(60);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "r.Method"), 3);
    engine.time().SetTimeScale(1);
    r.gameObject().SetActive(false);   // an inactive object's invokes go on
    Frames(15);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "r.Method"), 4);
    r.CancelInvoke();
    // Two repeats would fall due in these 30 frames if the cancel without a name had left the call
    // in place.
    Frames(30);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "r.Method"), 4);

    // The call is still pending when its owner is destroyed, and the frames that follow go well
    // past its 0.1 s.
    host.Invoke("Note", &Host::Note, 0.1f);
    engine.Destroy(host.gameObject());
    Frames(30);
    EXPECT_EQ(engine.invokes().PendingCount(), 0u);
}

// The story the pause screen depends on: at time scale 0 a one-second routine, a one-second
// tween and the fixed step stand still while a real-time wait still ends; back at scale 1 the
// routine and the tween finish.
TEST_F(Routines, TimeScaleZeroFreezesScaledWaitsTweensAndFixedStepsButNotRealTimeWaits) {
    // The first frame has no length and the second adds 1/60 s. That is all the scaled time there
    // is when the clock freezes, and it is the value checked further down.
    Frames(2);
    const int stepsBefore = host.fixedSteps;
    engine.time().SetTimeScale(0);
    bool scaledDone = false, realDone = false, tweenDone = false;
    std::uint64_t unused = 0;
    host.StartCoroutine(SetAfter(engine, 0, 1, scaledDone, unused));
    host.StartCoroutine(SetAfter(engine, 1, 1, realDone, unused));
    engine::GameObject& note = engine.CreateObject("note");
    engine.Extension<engine::Tweens>().MoveLocal(note.transform, {0, -600, 0}, 1,
                                                 {.ease = engine::Ease::Linear, .onComplete = [&] { tweenDone = true; }});
    const int realFrame = FrameWhen(realDone, 200);
    EXPECT_EQ(realFrame, 60);
    Frames(120);
    EXPECT_FALSE(scaledDone);
    EXPECT_FALSE(tweenDone);
    EXPECT_EQ(note.transform.localPosition.y, 0) << "the tween has not moved its target";
    EXPECT_EQ(host.fixedSteps, stepsBefore);
    EXPECT_NEAR(engine.time().time(), 1.0 / 60, 1e-9);

    engine.time().SetTimeScale(1);
    // The count starts again here, and the full 60 frames are needed because none of the frozen
    // frames counted towards the wait.
    EXPECT_EQ(FrameWhen(scaledDone, 200), 60);
    // Leaves the tween a little room, as it need not finish in exactly the same frame as the
    // routine.
    Frames(2);
    EXPECT_TRUE(tweenDone);
    EXPECT_EQ(note.transform.localPosition.y, -600);
    // 62 frames of 1/60 s are about 1.03 s, or some 51 steps of 0.02 s; 49 leaves a margin for
    // rounding.
    EXPECT_GE(host.fixedSteps, stepsBefore + 49);
}

}  // namespace
