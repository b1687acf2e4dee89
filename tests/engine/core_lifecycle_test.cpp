// The behaviour lifecycle, handles and the transform tree.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/core_support.h"

namespace {

using core_test::EngineTest;
using core_test::Recorder;
using engine::GameObject;
using engine::Vec3;
using Lines = std::vector<std::string>;

class Lifecycle : public EngineTest {};

TEST_F(Lifecycle, AwakeThenEnableAtOnceStartBeforeTheFirstUpdateNextFrame) {
    GameObject& a = engine.CreateObject("a");
    AddRecorder(a, "a");
    AddRecorder(a, "b");
    // AddComponent itself runs Awake and OnEnable, one component after the other, with no frame
    // needed. In the frame below, each Start comes before any Update.
    EXPECT_EQ(log.Take(), (Lines{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    engine.Frame();
    EXPECT_EQ(log.Take(), (Lines{"a.Start", "b.Start", "a.Update", "b.Update"}));
    engine.Frame();
    EXPECT_EQ(log.Take(), (Lines{"a.Update", "b.Update"}));
}

TEST_F(Lifecycle, NothingRunsUnderAnInactiveParentUntilItIsActivated) {
    GameObject& parent = engine.CreateObject("parent");
    // Switched off before the child exists, so the recorder added to the child finds an inactive
    // parent from the outset and not even Awake runs.
    parent.SetActive(false);
    GameObject& child = engine.CreateObject("child", &parent.transform);
    AddRecorder(child, "c");
    Frames(3);
    EXPECT_TRUE(log.Take().empty());
    // activeSelf is the object's own flag and stays true; activeInHierarchy also takes the parents
    // into account.
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());

    // The held-back Awake and OnEnable run inside this call, not in the next frame. Start still
    // waits for the frame.
    parent.SetActive(true);
    EXPECT_EQ(log.Take(), (Lines{"c.Awake", "c.OnEnable"}));
    Frames(1);
    EXPECT_EQ(log.Take(), (Lines{"c.Start", "c.Update"}));

    parent.SetActive(false);
    EXPECT_EQ(log.Take(), (Lines{"c.OnDisable"}));
    Frames(2);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(Lifecycle, ABehaviourAddedDuringUpdateStartsNextFrame) {
    GameObject& spawner = engine.CreateObject("spawner");
    Recorder& s = AddRecorder(spawner, "s");
    Frames(1);
    log.Take();
    bool spawned = false;
    s.onUpdate = [&] {
        // The exchange returns the old value, so only the first Update goes on to spawn; later
        // ones return here.
        if (std::exchange(spawned, true)) return;
        AddRecorder(engine.CreateObject("late"), "late");
    };
    engine.Frame();
    // The new object wakes inside the running Update, but it has no Start or Update in this pass,
    // even though the pass is not over.
    EXPECT_EQ(log.Take(), (Lines{"s.Update", "late.Awake", "late.OnEnable"}));
    engine.Frame();
    EXPECT_EQ(log.Take(), (Lines{"late.Start", "s.Update", "late.Update"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtTheEndOfThePassAndOnDestroyRunsOnce) {
    GameObject& killer = engine.CreateObject("killer");
    GameObject& victim = engine.CreateObject("victim");
    GameObject& child = engine.CreateObject("child", &victim.transform);
    Recorder& k = AddRecorder(killer, "k");
    Recorder& v = AddRecorder(victim, "v");
    AddRecorder(child, "c");
    // The handle and the Ref are taken while the victim lives, because they are what may still be
    // asked once it is gone. After the frame that destroys it, the plain references victim and v
    // point at freed objects and must not be used.
    const engine::ObjectHandle victimHandle = victim.handle();
    const engine::Ref<Recorder> ref(v);
    Frames(1);
    log.Take();

    bool aliveDuringPass = false;
    bool done = false;
    k.onUpdate = [&] {
        if (std::exchange(done, true)) return;
        engine.Destroy(victim);
        engine.Destroy(victim);   // twice is once
        // Destroy only marks the object here: its handle is still alive and the Ref still leads to
        // it until the pass ends.
        aliveDuringPass = engine.IsAlive(victimHandle) && ref.Get() == &v;
    };
    engine.Frame();
    EXPECT_TRUE(aliveDuringPass);
    // The victim still updates in the pass where it was destroyed; then it goes, child too.
    EXPECT_EQ(log.Take(), (Lines{"k.Update", "v.Update", "c.Update", "v.OnDisable", "c.OnDisable", "v.OnDestroy",
                                 "c.OnDestroy"}));
    EXPECT_FALSE(engine.IsAlive(victimHandle));
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(ref);
    Frames(2);
    EXPECT_EQ(log.Take(), (Lines{"k.Update", "k.Update"}));
}

TEST_F(Lifecycle, HooksRunOnlyOnRealTransitions) {
    GameObject& o = engine.CreateObject("o");
    Recorder& r = AddRecorder(o, "r");
    log.Take();
    struct Step {
        const char* what;
        std::function<void()> act;
        Lines hooks;
    };
    // The steps share one object and each starts from the state the last one left, so they cannot
    // be reordered. A hook runs only when "enabled and object active" changes as a whole: enabling
    // under an inactive object logs nothing, and the OnEnable comes with the later activation.
    const std::vector<Step> steps = {
        {"enable while enabled", [&] { r.SetEnabled(true); }, {}},
        {"activate while active", [&] { o.SetActive(true); }, {}},
        {"disable", [&] { r.SetEnabled(false); }, {"r.OnDisable"}},
        {"disable again", [&] { r.SetEnabled(false); }, {}},
        {"deactivate the object of a disabled behaviour", [&] { o.SetActive(false); }, {}},
        {"enable while the object is inactive", [&] { r.SetEnabled(true); }, {}},
        {"activate", [&] { o.SetActive(true); }, {"r.OnEnable"}},
        {"deactivate", [&] { o.SetActive(false); }, {"r.OnDisable"}},
        {"reactivate", [&] { o.SetActive(true); }, {"r.OnEnable"}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(log.Take(), step.hooks) << step.what;
    }
    EXPECT_TRUE(r.isActiveAndEnabled());
}

TEST_F(Lifecycle, ADisabledBehaviourWakesButStartsOnlyOnceEnabled) {
    GameObject& o = engine.CreateObject("o");
    o.SetActive(false);
    Recorder& r = AddRecorder(o, "r");
    // Disabled before its object is ever active, so the activation below gives Awake without
    // OnEnable.
    r.SetEnabled(false);
    o.SetActive(true);
    EXPECT_EQ(log.Take(), (Lines{"r.Awake"}));
    Frames(2);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_FALSE(r.started());
    r.SetEnabled(true);
    // Enabling runs OnEnable at once, but the Start that was put off comes only with the next
    // frame, right before the first Update.
    EXPECT_EQ(log.Take(), (Lines{"r.OnEnable"}));
    Frames(1);
    EXPECT_EQ(log.Take(), (Lines{"r.Start", "r.Update"}));
}

TEST_F(Lifecycle, AHookThatUndoesItsOwnTransitionStaysConsistent) {
    GameObject& o = engine.CreateObject("o");
    o.SetActive(false);
    Recorder& r = AddRecorder(o, "r");
    // The hook switches the object off while SetActive(true) is still at work. The OnEnable must
    // still get its matching OnDisable, and the object must end up inactive.
    r.onEnable = [&] { o.SetActive(false); };
    o.SetActive(true);
    EXPECT_EQ(log.Take(), (Lines{"r.Awake", "r.OnEnable", "r.OnDisable"}));
    EXPECT_FALSE(o.activeInHierarchy());
    // Without this the hook would undo the next activation as well. That activation logs no Awake,
    // since it ran the first time.
    r.onEnable = nullptr;
    o.SetActive(true);
    EXPECT_EQ(log.Take(), (Lines{"r.OnEnable"}));
}

TEST_F(Lifecycle, ABuildScopeHoldsAwakeUntilTheFieldsAreWired) {
    Recorder* first = nullptr;
    Recorder* second = nullptr;
    {
        // While the scope is open, adding a component does not wake it. Its end runs the held
        // hooks, so the log is empty inside the braces and full after them.
        engine::Engine::BuildScope scope(engine);
        GameObject& a = engine.CreateObject("a");
        first = &AddRecorder(a, "a");
        GameObject& b = engine.CreateObject("b", &a.transform);
        second = &AddRecorder(b, "b");
        // Set after AddComponent, which outside a scope would already have run Awake. The recorder
        // keeps the value it saw there, and 7 shows that the field was wired first.
        first->value = 7;
        second->value = 9;
        // Switching off and on inside the scope leaves no trace: b gets one Awake and one
        // OnEnable, and no OnDisable.
        b.SetActive(false);
        b.SetActive(true);
        EXPECT_TRUE(log.Take().empty());
    }
    EXPECT_EQ(log.Take(), (Lines{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    EXPECT_EQ(first->valueSeenInAwake, 7);
    EXPECT_EQ(second->valueSeenInAwake, 9);
}

TEST_F(Lifecycle, MovingUnderAnInactiveParentDisables) {
    GameObject& hidden = engine.CreateObject("hidden");
    hidden.SetActive(false);
    GameObject& o = engine.CreateObject("o");
    AddRecorder(o, "o");
    log.Take();
    // The object's own flag is not touched; the new parent alone makes it inactive, and OnDisable
    // runs within the call.
    o.transform.SetParent(&hidden.transform);
    EXPECT_EQ(log.Take(), (Lines{"o.OnDisable"}));
    o.transform.SetParent(nullptr);
    EXPECT_EQ(log.Take(), (Lines{"o.OnEnable"}));
    // With no parent it is a root of the active scene again, placed last.
    EXPECT_EQ(engine.scenes().ActiveScene().roots().back(), &o);
}

TEST_F(Lifecycle, EngineShutdownDestroysEverything) {
    // Uses its own platform, engine and log in place of the fixture's, because the engine has to
    // be destroyed in the middle of the test.
    platform::headless::HeadlessPlatform p;
    auto e = std::make_unique<engine::Engine>(p);
    core_test::Log l;
    e->CreateObject("o").AddComponent<Recorder>(l, "o");
    GameObject& kept = e->CreateObject("kept");
    kept.AddComponent<Recorder>(l, "k");
    // An object kept across scene loads does not survive the engine: it is destroyed too, after
    // the scene's own objects.
    e->scenes().DontDestroyOnLoad(kept);
    e->Frame();
    l.Take();
    // The hooks run by the destructor write to l. As l is declared after e it would be destroyed
    // first at the end of the test, so the engine has to go here.
    e.reset();
    EXPECT_EQ(l.Take(), (Lines{"o.OnDisable", "o.OnDestroy", "k.OnDisable", "k.OnDestroy"}));
}

// ---------------------------------------------------------------------------------------------
class Handles : public EngineTest {};

TEST_F(Handles, AHandleToADestroyedObjectIsStaleEvenWhenItsSlotIsReused) {
    GameObject& a = engine.CreateObject("a");
    // A copy of the handle, taken before the Destroy. Once the frame has run, `a` itself may no
    // longer be touched.
    const engine::ObjectHandle old = a.handle();
    engine.Destroy(a);
    Frames(1);
    EXPECT_FALSE(engine.IsAlive(old));
    EXPECT_EQ(engine.Find(old), nullptr);

    GameObject& b = engine.CreateObject("b");
    EXPECT_EQ(b.handle().index, old.index);   // the slot comes back with a new generation
    // Same index but a different handle. This is what keeps the old one from finding b, the new
    // owner of the slot.
    EXPECT_NE(b.handle(), old);
    EXPECT_FALSE(engine.IsAlive(old));
    EXPECT_EQ(engine.Find(b.handle()), &b);

    // A Ref to a component and a Ref to its object both go empty when the object is destroyed.
    engine::Ref<engine::Transform> t(b.transform);
    engine::Ref<GameObject> o(b);
    EXPECT_EQ(t.Get(), &b.transform);
    engine.Destroy(b);
    Frames(1);
    EXPECT_FALSE(t);
    EXPECT_FALSE(o);
    EXPECT_FALSE(engine::Ref<GameObject>());
}

// ---------------------------------------------------------------------------------------------
class Transforms : public EngineTest {};

TEST_F(Transforms, ReparentingKeepsTheWorldPlacementOrTheLocalOne) {
    struct Case {
        Vec3 parentPosition;
        float parentRotation;
        Vec3 parentScale;
    };
    // The parents go from a plain shift, through a quarter turn, to a turn of 45 degrees with
    // uneven scale, so the conversion between world and local is tried with each part of the
    // placement.
    const Case cases[] = {
        {{100, 50, 1}, 0, {1, 1, 1}},
        {{-30, 200, 0}, 90, {1, 1, 1}},
        {{10, -10, 2}, 45, {2, 0.5f, 0}},   // a zero z scale must not poison anything
    };
    for (const Case& c : cases) {
        GameObject& parent = engine.CreateObject("parent");
        parent.transform.localPosition = c.parentPosition;
        parent.transform.localRotation = c.parentRotation;
        parent.transform.localScale = c.parentScale;
        GameObject& kept = engine.CreateObject("kept");
        kept.transform.localPosition = {40, 60, 3};
        // With true the object stays where it was in the world and its local values are worked out
        // anew. Under the first parent, at (100, 50) with no turn or scale, the local x and y
        // become -60 and 10.
        kept.transform.SetParent(&parent.transform, true);
        const Vec3 world = kept.transform.position();
        EXPECT_NEAR(world.x, 40, 1e-3);
        EXPECT_NEAR(world.y, 60, 1e-3);
        EXPECT_NEAR(world.z, 3, 1e-3);
        EXPECT_NEAR(kept.transform.rotation(), 0, 1e-3);

        GameObject& local = engine.CreateObject("local");
        local.transform.localPosition = {40, 60, 3};
        // With false the local values stay and the object moves in the world: under the first
        // parent (40, 60) ends up at (140, 110). For the other parents, TransformPoint gives the
        // place to expect.
        local.transform.SetParent(&parent.transform, false);
        EXPECT_EQ(local.transform.localPosition, (Vec3{40, 60, 3}));
        const engine::Vec2 expected = parent.transform.TransformPoint({40, 60});
        EXPECT_NEAR(local.transform.position().x, expected.x, 1e-3);
        EXPECT_NEAR(local.transform.position().y, expected.y, 1e-3);

        // SetPosition takes a world position, so reading it back must give the same point whatever
        // the parent's turn and scale. The tolerance covers float rounding.
        local.transform.SetPosition({-5, 7, 0});
        EXPECT_NEAR(local.transform.position().x, -5, 1e-3);
        EXPECT_NEAR(local.transform.position().y, 7, 1e-3);
    }
}

TEST_F(Transforms, SiblingOrderFindAndCycles) {
    GameObject& root = engine.CreateObject("root");
    GameObject& a = engine.CreateObject("a", &root.transform);
    GameObject& b = engine.CreateObject("b", &root.transform);
    GameObject& c = engine.CreateObject("c", &root.transform);
    GameObject& deep = engine.CreateObject("deep", &b.transform);
    // The children go from a, b, c to c, a, b, which puts a at index 1.
    c.transform.SetSiblingIndex(0);
    EXPECT_EQ(root.transform.GetChild(0), &c.transform);
    EXPECT_EQ(a.transform.GetSiblingIndex(), 1);
    // The order is now c, b, a.
    a.transform.SetAsLastSibling();
    EXPECT_EQ(root.transform.GetChild(2), &a.transform);
    // An index below zero counts as the first place, giving a, c, b.
    a.transform.SetSiblingIndex(-4);
    EXPECT_EQ(root.transform.GetChild(0), &a.transform);

    // Each part of the path names a direct child of the one before, so "b/deep" is found while
    // "deep" alone is not. FindObject below takes a bare name at any depth.
    EXPECT_EQ(root.transform.Find("b/deep"), &deep.transform);
    EXPECT_EQ(root.transform.Find("deep"), nullptr);   // direct children only
    EXPECT_EQ(root.transform.Find("b/missing"), nullptr);
    EXPECT_EQ(engine.FindObject("deep"), &deep);
    EXPECT_EQ(deep.GetComponentInParent<Recorder>(), nullptr);

    // Capturing starts just before the refused call, so the one error line belongs to it.
    core_test::CapturedLog captured;
    // deep is a child of b, which is a child of root. The call is refused with an error and leaves
    // root where it was, without a parent.
    root.transform.SetParent(&deep.transform);   // would make a cycle
    EXPECT_EQ(root.transform.parent(), nullptr);
    EXPECT_EQ(captured.Lines(spdlog::level::err).size(), 1u);
}

TEST_F(Transforms, ComponentLookupsFollowTheTreeAndActivity) {
    GameObject& root = engine.CreateObject("root");
    GameObject& off = engine.CreateObject("off", &root.transform);
    GameObject& on = engine.CreateObject("on", &root.transform);
    Recorder& hidden = AddRecorder(off, "hidden");
    Recorder& shown = AddRecorder(on, "shown");
    // The inactive child comes first among the children, so a search that ignored activity would
    // return it. Passing true includes inactive objects, and the results then follow the order of
    // the tree: hidden, then shown.
    off.SetActive(false);
    EXPECT_EQ(root.GetComponentInChildren<Recorder>(), &shown);
    EXPECT_EQ(root.GetComponentInChildren<Recorder>(true), &hidden);
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(), (std::vector<Recorder*>{&shown}));
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(true), (std::vector<Recorder*>{&hidden, &shown}));
    // The search upwards begins at the object itself, so a component on the same object is found
    // before any parent is looked at.
    EXPECT_EQ(on.GetComponentInParent<Recorder>(), &shown);
    EXPECT_EQ(shown.GetComponent<Recorder>(), &shown);
}

}  // namespace
