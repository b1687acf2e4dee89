// One frame's order of steps, the systems that plug into it and the engine's extensions.
#include <gtest/gtest.h>

#include "tests/engine/core_support.h"

namespace {

using core_test::EngineTest;
using core_test::Log;
using Lines = std::vector<std::string>;

// Logs its name on every Step and then runs `then` if one is set, so a test can see when a system
// ran and change the engine in the middle of a pass. It holds the log by reference, so the log
// must outlive it.
class Named : public engine::IFrameSystem {
public:
    Named(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    std::function<void()> then;
    void Step(engine::Engine&) override {
        log_.Add(name_);
        if (then) then();
    }

private:
    Log& log_;
    std::string name_;
};


class FrameOrder : public EngineTest {
protected:
    FrameOrder() : EngineTest({.frameLength = 0.02}) {}
};

TEST_F(FrameOrder, OneFrameRunsItsStepsInTheDocumentedOrder) {
    Named ui(log, "ui"), triggersLate(log, "triggers 2"), triggers(log, "triggers 1"), tweens(log, "tweens");
    engine.AddSystem(engine::FramePhase::Late, tweens);
    // Registered before the system with order -10, yet expected after it: within a phase the lower
    // order number runs first, whatever the order of registration.
    engine.AddSystem(engine::FramePhase::FixedStep, triggersLate, 10);
    engine.AddSystem(engine::FramePhase::FixedStep, triggers, -10);
    engine.AddSystem(engine::FramePhase::Input, ui);
    core_test::Recorder& r = engine.CreateObject("r").AddComponent<core_test::Recorder>(log, "r");
    r.logFixedUpdate = true;
    r.Invoke("Method", &core_test::Recorder::Method, 0);
    // The lambda captures nothing and takes the log as a parameter. A coroutine frame keeps its
    // parameters but not the closure, and this closure is a temporary that dies with the
    // statement.
    r.StartCoroutine([](Log& l) -> engine::Routine {
        for (;;) {
            co_await engine::NextFrame{};
            l.Add("routine");
        }
    }(log));
    engine.mainThread().Post([this] { log.Add("posted"); });
    // Drops the lines logged while the component was being added, so the list below starts with
    // the first frame.
    log.Take();
    engine.Frame();   // the first frame has no length: no fixed step
    engine.Frame();
    EXPECT_EQ(log.Take(), (Lines{"posted", "ui", "r.Start", "r.Update", "r.Method", "routine", "tweens", "ui",
                                 "r.FixedUpdate", "triggers 1", "triggers 2", "r.Update", "routine", "tweens"}));

    // A system removed by another during a pass is skipped; one added waits for the next pass.
    Named added(log, "added");
    // This runs at order -10, before triggersLate has had its turn at order 10, so the removal
    // hits a system that the same pass has still to reach.
    triggers.then = [&] {
        engine.RemoveSystem(triggersLate);
        engine.AddSystem(engine::FramePhase::FixedStep, added);
    };
    engine.Frame();
    triggers.then = nullptr;
    engine.Frame();
    EXPECT_EQ(log.Take(), (Lines{"ui", "r.FixedUpdate", "triggers 1", "r.Update", "routine", "tweens", "ui",
                                 "r.FixedUpdate", "triggers 1", "added", "r.Update", "routine", "tweens"}));
}

class World : public engine::IEngineExtension {
public:
    explicit World(engine::Engine& e) : engine(e) { ++made; }
    ~World() override { ++gone; }
    engine::Engine& engine;
    static inline int made = 0, gone = 0;
};

class NeedsWorld : public engine::Behaviour {
protected:
    // Asks with FindExtension, which returns null rather than making a World, so the answer shows
    // whether it was still there.
    void OnDestroy() override { worldWasThere = engine().FindExtension<World>() != nullptr; }

public:
    static inline bool worldWasThere = false;
};

TEST(Extensions, AreMadeOnceOnFirstUseAndOutliveEveryObject) {
    {
        // The platform is declared before the engine that uses it, so it is destroyed after it.
        // The inner scope ends both, and the counters can then be read after shutdown.
        platform::headless::HeadlessPlatform p;
        engine::Engine e(p);
        EXPECT_EQ(e.FindExtension<World>(), nullptr);
        World& w = e.Extension<World>();
        EXPECT_EQ(&e.Extension<World>(), &w);
        EXPECT_EQ(&w.engine, &e);
        e.CreateObject("o").AddComponent<NeedsWorld>();
    }
    EXPECT_EQ(World::made, 1);
    EXPECT_EQ(World::gone, 1);
    EXPECT_TRUE(NeedsWorld::worldWasThere);
}

}  // namespace
