/*
 * Checks how prefabs are made from code. A builder function is registered under a path, and each
 * Instantiate runs it on a new root object placed under the given parent. Components the builder
 * adds must not wake until it has finished, so that the fields it sets are there in Awake. A path
 * nobody registered gives null, one logged error and no new child.
 */
#include "engine/Resources.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/engine/store_support.h"

using engine::GameObject;
using engine::Resources;
using store_test::CapturedLog;

namespace {

// Records what it saw when it woke, to show builders run first.
class Figure : public engine::Behaviour {
public:
    // The two starting values differ from each other and from the builder's 3, so a missing Awake
    // (-2) and one that came too early (-1) can be told apart.
    int direct = -1;
    int seenAtAwake = -2;

protected:
    void Awake() override { seenAtAwake = direct; }
};

}  // namespace

TEST(Templates, InstantiateBuildsAFreshCopyUnderTheParentBeforeItWakes) {
    platform::headless::HeadlessPlatform platform;
    engine::Engine engine(platform);
    auto& resources = engine.Extension<Resources>();
    int builds = 0;
    resources.RegisterPrefab("Prefabs/dad", [&](GameObject& root) {
        ++builds;
        root.transform.localPosition = {10, 20, 0};
        root.AddComponent<Figure>().direct = 3;
        engine.CreateObject("Opponent", &root.transform);
    });
    GameObject& holder = engine.CreateObject("characterMediatorHolder");
    holder.transform.localPosition = {100, 0, 0};

    GameObject* first = resources.Instantiate("Prefabs/dad", &holder.transform);
    GameObject* second = resources.Instantiate("Prefabs/dad", &holder.transform);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(first->name, "dad");
    EXPECT_EQ(first->transform.parent(), &holder.transform);
    EXPECT_EQ(holder.transform.childCount(), 2u);
    EXPECT_FLOAT_EQ(first->transform.position().x, 110) << "the template's local placement under the parent";
    EXPECT_NE(first->transform.Find("Opponent"), nullptr);
    ASSERT_NE(first->GetComponent<Figure>(), nullptr);
    EXPECT_EQ(first->GetComponent<Figure>()->seenAtAwake, 3) << "fields are set before Awake";

    // Captured only from here on, so the single error counted belongs to the unknown path.
    CapturedLog log;
    EXPECT_EQ(resources.Instantiate("Prefabs/mom", &holder.transform), nullptr);
    EXPECT_EQ(log.Lines(spdlog::level::err).size(), 1u);
    EXPECT_EQ(holder.transform.childCount(), 2u) << "an unknown template makes nothing";
}
