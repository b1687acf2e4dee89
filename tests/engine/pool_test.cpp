// Object pools: placement under a parent, reuse, returns, and the clone's way back to its pool.
#include <gtest/gtest.h>

#include <set>

#include "engine/Pool.h"
#include "engine/Resources.h"
#include "tests/engine/core_support.h"

namespace {

using engine::GameObject;
using engine::ObjectPool;
using engine::Vec3;

// Notes where its object stood when it woke and was enabled, and counts its hooks.
class Note : public engine::Behaviour {
public:
    // Kept as separate counters so a test can tell a new clone from a reused one: after one return
    // and a second Get, a clone shows awakes 1 and enables 2.
    int awakes = 0, enables = 0, disables = 0;
    Vec3 positionAtEnable;
    int lane = -1;   // a "designer-set field" of the template

protected:
    void Awake() override { ++awakes; }
    void OnEnable() override {
        ++enables;
        // Read inside the hook itself. A clone that was enabled first and moved afterwards would
        // look right to a later check but record the wrong place here.
        positionAtEnable = transform().position();
    }
    void OnDisable() override { ++disables; }
};

class Pools : public core_test::EngineTest {
protected:
    Pools() {
        GameObject& holder = engine.CreateObject("NotePool");
        pool = &holder.AddComponent<ObjectPool>();
        // The builder runs per clone made, not per clone handed out, so an unchanged builds across
        // a Get proves reuse.
        pool->SetTemplate("note", [this](GameObject& root) {
            ++builds;
            root.AddComponent<Note>().lane = 2;
            engine.CreateObject("arrow", &root.transform);
        });
        container = &engine.CreateObject("container");
        // Shift, scale and rotation are all set so that local and world positions differ clearly.
        // World (-200, 300) lies (-300, 250) from the container, and that offset still has to be
        // turned back by 30 degrees and halved to become local. A pool that stored the given
        // position as local would fail.
        container->transform.localPosition = {100, 50, 0};
        container->transform.localScale = {2, 2, 1};
        container->transform.localRotation = 30;
    }
    ObjectPool* pool = nullptr;
    GameObject* container = nullptr;
    int builds = 0;
};

TEST_F(Pools, AClonePlacedUnderAParentKeepsTheWorldPositionItWasGivenAndWakesThere) {
    GameObject* note = pool->Get({-200, 300, 0}, 0, &container->transform);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->transform.parent(), &container->transform);
    EXPECT_EQ(container->transform.GetChild(container->transform.childCount() - 1), &note->transform);
    const Vec3 world = note->transform.position();
    // The position goes through the container's inverse rotation and scale and back, so it is
    // compared with a tolerance.
    EXPECT_NEAR(world.x, -200, 1e-3f);
    EXPECT_NEAR(world.y, 300, 1e-3f);
    EXPECT_NEAR(note->transform.rotation(), 0, 1e-4f) << "no rotation in the world";
    EXPECT_TRUE(note->activeInHierarchy());
    Note* n = note->GetComponent<Note>();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->lane, 2);
    EXPECT_EQ(n->awakes, 1);
    EXPECT_EQ(n->enables, 1) << "built switched off: its first OnEnable is in its place";
    EXPECT_NEAR(n->positionAtEnable.x, -200, 1e-3f);
    EXPECT_NEAR(n->positionAtEnable.y, 300, 1e-3f);
    EXPECT_NE(note->transform.Find("arrow"), nullptr);
}

TEST_F(Pools, ReturnedClonesAreSwitchedOffAndHandedOutAgainBeforeAnyNewOneIsMade) {
    GameObject* a = pool->Get({0, 0, 0}, 0, &container->transform);
    GameObject* b = pool->Get({0, 0, 0}, 0, &container->transform);
    EXPECT_NE(a, b);
    EXPECT_EQ(builds, 2);

    EXPECT_TRUE(pool->Return(*a));
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(a->GetComponent<Note>()->disables, 1);
    EXPECT_EQ(pool->CountInactive(), 1u);

    // One clone is asleep and b is still out, so this Get must pick a. It also asks for another
    // place and no parent, to show that nothing of the earlier placement sticks.
    GameObject* again = pool->Get({10, 20, 0}, 0, nullptr);
    EXPECT_EQ(again, a) << "reused";
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(a->transform.parent(), nullptr) << "moved to the parent asked for";
    EXPECT_EQ(a->GetComponent<Note>()->awakes, 1);
    EXPECT_EQ(a->GetComponent<Note>()->enables, 2);
    // An exact comparison works here because without a parent no rotation or scale is applied to
    // the position.
    EXPECT_EQ(a->GetComponent<Note>()->positionAtEnable, (Vec3{10, 20, 0}));
    EXPECT_EQ(pool->CountAll(), 2u);
    EXPECT_EQ(pool->CountInactive(), 0u);
}

TEST_F(Pools, ReturningTwiceOrReturningAStrangerChangesNothing) {
    core_test::CapturedLog log;
    GameObject* a = pool->Get({0, 0, 0}, 0, nullptr);
    EXPECT_TRUE(pool->Return(*a));
    EXPECT_FALSE(pool->Return(*a));
    GameObject& stranger = engine.CreateObject("stranger");
    EXPECT_FALSE(pool->Return(stranger));
    EXPECT_TRUE(stranger.activeSelf());
    // The two refused returns account for both lines, which means the accepted one logs nothing.
    EXPECT_EQ(log.Lines().size(), 2u);

    // The pool should hold a once, so the first Get reuses it and the second builds another. Had
    // the refused return queued a again, both calls would give the same pointer and the set would
    // shrink to one entry.
    std::set<GameObject*> handedOut{pool->Get({0, 0, 0}, 0, nullptr), pool->Get({0, 0, 0}, 0, nullptr)};
    EXPECT_EQ(handedOut.size(), 2u) << "a double return must not hand one clone out twice";
}

TEST_F(Pools, AJudgementLabelFindsItsPoolOnItsParentAndThroughItsMark) {
    // The pool's own object is the parent, so the label can reach the pool in two ways: through
    // Of, and through the component on its parent.
    GameObject* label = pool->Get({0, 0, 0}, 0, &pool->transform());
    EXPECT_EQ(ObjectPool::Of(*label), pool);
    EXPECT_EQ(ObjectPool::Of(*container), nullptr);
    ObjectPool* parentPool = label->transform.parent()->gameObject().GetComponent<ObjectPool>();
    ASSERT_EQ(parentPool, pool);
    EXPECT_TRUE(parentPool->Return(*label));
}

TEST_F(Pools, ClonesThatDieWithTheirSceneAreForgottenAndReplaced) {
    GameObject* a = pool->Get({0, 0, 0}, 0, &container->transform);
    // The returned clone goes down with the container, so being asleep in the pool does not
    // protect it. The pool must drop it from both counts.
    pool->Return(*a);
    engine.Destroy(*container);
    engine.Frame();
    EXPECT_EQ(pool->CountAll(), 0u);
    EXPECT_EQ(pool->CountInactive(), 0u);
    GameObject* b = pool->Get({0, 0, 0}, 0, nullptr);
    ASSERT_NE(b, nullptr);
    // One build for a and one for b. A count of 1 would mean the pool had handed out the destroyed
    // clone.
    EXPECT_EQ(builds, 2);
}

TEST_F(Pools, PrewarmedClonesWaitAsleepAndATemplateCanBeARegisteredPrefab) {
    pool->Prewarm(3);
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(pool->CountInactive(), 3u);
    GameObject* first = pool->Get({0, 0, 0}, 0, nullptr);
    EXPECT_EQ(first->GetComponent<Note>()->awakes, 1);
    EXPECT_EQ(builds, 3);

    auto& resources = engine.Extension<engine::Resources>();
    resources.RegisterPrefab("Prefabs/eatEffect", [](GameObject& root) { root.AddComponent<Note>().lane = 7; });
    ObjectPool& effects = engine.CreateObject("effects").AddComponent<ObjectPool>();
    // Without a builder the name is looked up among the prefabs registered with Resources. The
    // clone is called after the last part of the path, "eatEffect".
    effects.SetTemplate("Prefabs/eatEffect");
    GameObject* label = effects.Get({1, 2, 0}, 0, &effects.transform());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->name, "eatEffect");
    EXPECT_EQ(label->GetComponent<Note>()->lane, 7);
    EXPECT_EQ(label->GetComponent<Note>()->enables, 1);

    core_test::CapturedLog log;
    ObjectPool& empty = engine.CreateObject("empty").AddComponent<ObjectPool>();
    // A pool that was given no template answers with null and one error, so callers have to be
    // ready for a null clone.
    EXPECT_EQ(empty.Get({0, 0, 0}, 0, nullptr), nullptr);
    EXPECT_EQ(log.Lines(spdlog::level::err).size(), 1u);
}

}  // namespace
