// Scenes by name: loads at a frame boundary, survivors, unknown names.
#include <gtest/gtest.h>

#include "tests/engine/core_support.h"

namespace {

using core_test::EngineTest;
using core_test::Recorder;
using Lines = std::vector<std::string>;

// Registers two scenes of the same shape, a root with one child and a recorder on each, so that a
// load can be read from the log as a known order of hooks.
class Scenes : public EngineTest {
protected:
    Scenes() {
        // The builders run frames later, when a load takes effect. They copy `name`, a pointer to
        // a string literal, which stays valid for the whole program.
        for (const char* name : {"Menu", "Play"})
            engine.scenes().RegisterScene(name, [this, name](engine::Engine& e) {
                engine::GameObject& root = e.CreateObject(std::string(name) + "Root");
                Recorder& r = root.AddComponent<Recorder>(log, name);
                r.value = 42;   // wired by the builder after AddComponent
                // Points into the recorder of the scene built last, so it may be read only while
                // that scene is loaded.
                seenInAwake = &r.valueSeenInAwake;
                e.CreateObject("child", &root.transform).AddComponent<Recorder>(log, std::string(name) + "Child");
            });
    }
    int* seenInAwake = nullptr;
};

TEST_F(Scenes, ALoadReplacesTheSceneAtTheNextFrameBoundary) {
    engine::AsyncOperation first = engine.scenes().LoadSceneAsync("Menu");
    EXPECT_FALSE(first.isDone());
    EXPECT_EQ(first.progress(), 0.0f);
    EXPECT_TRUE(log.Take().empty());   // nothing is built until the frame boundary
    engine.Frame();
    EXPECT_TRUE(first.isDone());
    EXPECT_EQ(engine.scenes().ActiveSceneName(), "Menu");
    // The field starts at -1 and the value at 0, so 42 shows that Awake ran only after the builder
    // had set the value.
    EXPECT_EQ(*seenInAwake, 42);
    // Awake and OnEnable run object by object, then Start for both, then Update, all in the frame
    // that did the load.
    EXPECT_EQ(log.Take(), (Lines{"Menu.Awake", "Menu.OnEnable", "MenuChild.Awake", "MenuChild.OnEnable", "Menu.Start",
                                 "MenuChild.Start", "Menu.Update", "MenuChild.Update"}));

    // Asked for in the middle of a frame: the rest of that frame still belongs to the old scene.
    engine::AsyncOperation second;
    Recorder* menu = engine.FindObject("MenuRoot")->GetComponent<Recorder>();
    bool asked = false;
    menu->onUpdate = [&] {
        // The exchange lets only the first Update ask, however often the hook runs.
        if (!std::exchange(asked, true)) second = engine.scenes().LoadSceneAsync("Play");
    };
    engine.Frame();
    EXPECT_FALSE(second.isDone());
    // The child updates after the root has asked for the load, so the request does not cut the
    // frame short.
    EXPECT_EQ(log.Take(), (Lines{"Menu.Update", "MenuChild.Update"}));
    EXPECT_EQ(engine.scenes().ActiveSceneName(), "Menu");
    engine.Frame();
    EXPECT_TRUE(second.isDone());
    // The old scene is disabled as a whole before any of it is destroyed, and it is gone before
    // the first Awake of the new one.
    EXPECT_EQ(log.Take(), (Lines{"Menu.OnDisable", "MenuChild.OnDisable", "Menu.OnDestroy", "MenuChild.OnDestroy",
                                 "Play.Awake", "Play.OnEnable", "PlayChild.Awake", "PlayChild.OnEnable", "Play.Start",
                                 "PlayChild.Start", "Play.Update", "PlayChild.Update"}));
    EXPECT_EQ(engine.scenes().ActiveSceneName(), "Play");
    EXPECT_EQ(engine.FindObject("MenuRoot"), nullptr);
}

TEST_F(Scenes, AnObjectMarkedToSurviveOutlivesEveryLoad) {
    engine.scenes().LoadSceneAsync("Menu");
    engine.Frame();
    engine::GameObject& overlay = engine.CreateObject("overlay");
    engine::GameObject& image = engine.CreateObject("image", &overlay.transform);
    image.AddComponent<Recorder>(log, "overlay");
    engine.scenes().DontDestroyOnLoad(image);   // its root goes, and it with it
    // A plain reference cannot tell whether its object still exists. This one can be tested after
    // each load, before anything else relies on the object.
    const engine::Ref<engine::GameObject> ref(image);
    log.Take();
    // The list comes back to scenes loaded earlier, so the survivor is also checked against a
    // second build of the same scene.
    for (const char* next : {"Play", "Menu", "Play"}) {
        engine.scenes().LoadSceneAsync(next);
        engine.Frame();
        EXPECT_EQ(engine.scenes().ActiveSceneName(), next);
        ASSERT_TRUE(ref);
        const Lines lines = log.Take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "overlay.OnDestroy"), 0);
        // Exactly one Update per frame: the survivor is neither left out of the load frame nor
        // updated twice.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "overlay.Update"), 1);
    }
    // The child was the one marked, yet the root that moved is its parent, with the child still
    // below it.
    EXPECT_EQ(engine.scenes().PersistentScene().roots().front(), &overlay);
}

TEST_F(Scenes, AnUnknownNameLogsOnceAndTheCurrentSceneRunsOn) {
    engine.scenes().LoadSceneAsync("Menu");
    engine.Frame();
    log.Take();
    // Capturing starts after the good load, so only messages from the unknown name onwards are
    // counted.
    core_test::CapturedLog captured;
    engine::AsyncOperation op = engine.scenes().LoadSceneAsync("Nowhere");
    EXPECT_TRUE(op.failed());
    EXPECT_TRUE(op.isDone());   // nothing is left to wait for
    EXPECT_FALSE(op);
    engine.Frame();
    engine.Frame();
    EXPECT_EQ(engine.scenes().ActiveSceneName(), "Menu");
    // Two frames give two rounds of updates and no OnDisable, so the failed request did not touch
    // the running scene.
    EXPECT_EQ(log.Take(), (Lines{"Menu.Update", "MenuChild.Update", "Menu.Update", "MenuChild.Update"}));
    const Lines errors = captured.Lines(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Nowhere"), std::string::npos);
}

TEST_F(Scenes, ObjectsMadeAtRunTimeJoinTheActiveSceneAndGoWithIt) {
    engine.scenes().LoadSceneAsync("Menu");
    engine.Frame();
    engine::GameObject& spawned = engine.CreateObject("spawned");
    EXPECT_EQ(spawned.scene(), &engine.scenes().ActiveScene());
    // Taken while the object exists, because `spawned` must not be used after the load, whereas
    // the handle can still be asked about.
    const engine::ObjectHandle handle = spawned.handle();
    engine.scenes().LoadSceneAsync("Play");
    engine.Frame();
    EXPECT_FALSE(engine.IsAlive(handle));
}

}  // namespace
