// The render pass, read back from the headless backend's recorded frame.
#include <gtest/gtest.h>

#include "engine/Render.h"
#include "tests/engine/core_support.h"

namespace {

using core_test::EngineTest;
using engine::DrawCommand;
using engine::GameObject;
using engine::SpriteRenderer;

class RenderPass : public EngineTest {
protected:
    // The texture ids are made up, from 1 to 8, and nothing is loaded: the tests only compare ids.
    // With 64 x 32 pixels at 2 per unit, a sprite measures 32 x 16 units.
    RenderPass() {
        for (std::uint32_t i = 0; i < 8; ++i) {
            engine::Sprite& s = sprites[i];
            s.name = "s" + std::to_string(i);
            s.texture = {i + 1};
            s.width = 64;
            s.height = 32;
            s.pixelsPerUnit = 2;
        }
    }
    // A drawn object whose command can be told apart by its texture id (index + 1).
    SpriteRenderer& Drawn(GameObject& object, int sprite, int order = 0) {
        auto& r = object.AddComponent<SpriteRenderer>();
        r.sprite = &sprites[sprite];
        r.sortingOrder = order;
        return r;
    }
    // Runs a frame of its own and returns the ids in drawing order.
    std::vector<std::uint32_t> DrawnTextures() {
        engine.Frame();
        std::vector<std::uint32_t> ids;
        for (const DrawCommand& c : platform.LastFrame().commands) ids.push_back(c.texture.id);
        return ids;
    }
    // Looks in the frame already recorded, so a frame must have run since the last change. It
    // returns the first match, or null when nothing was drawn with that id. The pointer leads into
    // the recorded frame, so don't keep it past the next one.
    const DrawCommand* WithTexture(std::uint32_t id) const {
        for (const DrawCommand& c : platform.LastFrame().commands)
            if (c.texture.id == id) return &c;
        return nullptr;
    }
    // Runs a frame and returns its single command, by reference into the recording, so read it
    // before the next frame. The check is an EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    const DrawCommand& Only() {
        engine.Frame();
        EXPECT_EQ(platform.LastFrame().commands.size(), 1u);
        return platform.LastFrame().commands.front();
    }
    engine::Sprite sprites[8];
};

TEST_F(RenderPass, SortingOrderFirstThenHierarchyOrderAcrossBothScenes) {
    GameObject& back = engine.CreateObject("back");
    Drawn(back, 0, -5);
    GameObject& a = engine.CreateObject("a");
    Drawn(a, 1);
    Drawn(engine.CreateObject("a1", &a.transform), 2);
    Drawn(engine.CreateObject("b"), 3);
    GameObject& overlay = engine.CreateObject("overlay");
    Drawn(overlay, 4, 100);
    engine.scenes().DontDestroyOnLoad(overlay);
    GameObject& kept = engine.CreateObject("kept");
    Drawn(kept, 5);
    engine.scenes().DontDestroyOnLoad(kept);   // persistent objects come after the active scene
    // Ids are the index plus 1. The lowest order, -5, puts 1 first and 100 puts 5 last, though it
    // belongs to a persistent object. The others share order 0 and follow the tree, a parent
    // before its child, with the persistent 6 after the scene.
    EXPECT_EQ(DrawnTextures(), (std::vector<std::uint32_t>{1, 2, 3, 4, 6, 5}));

    // Moving a behind b takes its child along, so 2 and 3 both move behind 4.
    a.transform.SetAsLastSibling();
    EXPECT_EQ(DrawnTextures(), (std::vector<std::uint32_t>{1, 4, 2, 3, 6, 5}));
}

TEST_F(RenderPass, HiddenThingsDrawNothing) {
    GameObject& parent = engine.CreateObject("parent");
    Drawn(engine.CreateObject("child", &parent.transform), 0);
    SpriteRenderer& disabled = Drawn(engine.CreateObject("disabled"), 1);
    disabled.SetEnabled(false);
    engine.CreateObject("empty").AddComponent<SpriteRenderer>();   // no sprite
    Drawn(engine.CreateObject("shown"), 2);
    // Switched off last, after its child was set up to draw, so the child is hidden through its
    // parent alone.
    parent.SetActive(false);
    EXPECT_EQ(DrawnTextures(), (std::vector<std::uint32_t>{3}));
}

TEST_F(RenderPass, CanvasGroupsMultiplyTheirAlphaIntoEverythingBeneath) {
    GameObject& outer = engine.CreateObject("outer");
    auto& outerGroup = outer.AddComponent<engine::CanvasGroup>();
    outerGroup.alpha = 0.5f;
    GameObject& inner = engine.CreateObject("inner", &outer.transform);
    inner.AddComponent<engine::CanvasGroup>().alpha = 0.4f;
    // The renderer sits on the same object as the inner group, and that group counts for it too.
    SpriteRenderer& r = Drawn(inner, 0);
    r.color = {1, 0.5f, 0.25f, 0.5f};
    const DrawCommand& c = Only();
    // Outer group, inner group and the sprite's own alpha: 0.5 x 0.4 x 0.5 = 0.1.
    EXPECT_FLOAT_EQ(c.color.a, 0.5f * 0.4f * 0.5f);
    EXPECT_FLOAT_EQ(c.color.g, 0.5f);   // alpha only: the tint is untouched
    // A disabled group drops out of the product as if its alpha were 1, leaving 0.4 x 0.5 = 0.2.
    outerGroup.SetEnabled(false);
    EXPECT_FLOAT_EQ(Only().color.a, 0.4f * 0.5f);
}

TEST_F(RenderPass, AMaskClipsOnlyTheRenderersBeneathItThatAskForIt) {
    GameObject& holder = engine.CreateObject("holder");
    holder.transform.localPosition = {100, 0, 0};
    holder.transform.localScale = {2, 1, 1};
    auto& mask = holder.AddComponent<engine::SpriteMask>();
    mask.size = {50, 40};
    mask.offset = {0, 10};
    SpriteRenderer& inside = Drawn(engine.CreateObject("inside", &holder.transform), 0);
    inside.maskInteraction = engine::MaskInteraction::VisibleInsideMask;
    Drawn(engine.CreateObject("ignores", &holder.transform), 1);
    // This one asks for the mask but is not beneath it, so it is drawn whole.
    SpriteRenderer& outside = Drawn(engine.CreateObject("elsewhere"), 2);
    outside.maskInteraction = engine::MaskInteraction::VisibleInsideMask;

    engine.Frame();
    const auto& commands = platform.LastFrame().commands;
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_TRUE(commands[0].clipped);
    // The mask's offset and size go through the holder's transform: the centre is (100 + 0 x 2, 0
    // + 10) = (100, 10) and the size (50 x 2, 40) = (100, 40).
    EXPECT_EQ(commands[0].clip.center, (engine::Vec2{100, 10}));
    EXPECT_EQ(commands[0].clip.size, (engine::Vec2{100, 40}));   // boxed in world units
    EXPECT_FALSE(commands[1].clipped);
    EXPECT_FALSE(commands[2].clipped);

    // A mask beneath a mask clips to the overlap of both.
    GameObject& nested = engine.CreateObject("nested", &holder.transform);
    auto& second = nested.AddComponent<engine::SpriteMask>();
    second.size = {10, 100};
    // Puts the sprite beneath both masks. It also changes its place in the drawing order, so it is
    // looked up by texture below and not by index.
    inside.transform().SetParent(&nested.transform, false);
    engine.Frame();
    const DrawCommand* nestedCommand = WithTexture(1);
    ASSERT_NE(nestedCommand, nullptr);
    EXPECT_EQ(nestedCommand->clip.center, (engine::Vec2{100, 10}));
    // The holder's mask covers x 50 to 150 and y -10 to 30. The nested one, also doubled in x,
    // covers x 90 to 110 and y -50 to 50. They share x 90 to 110 and y -10 to 30, which is 20 x 40
    // around (100, 10).
    EXPECT_EQ(nestedCommand->clip.size, (engine::Vec2{20, 40}));

    // With no enabled mask left, a sprite that asks to be inside one is drawn without a clip.
    mask.SetEnabled(false);
    second.SetEnabled(false);
    engine.Frame();
    EXPECT_FALSE(WithTexture(1)->clipped);
}

// A lane mask hides what of a note's tail has passed the hit line, though the note lives
// under another part of the tree.
TEST_F(RenderPass, ASceneWideMaskClipsOverlappingRenderersAnywhere) {
    GameObject& laneMask = engine.CreateObject("laneMask");
    laneMask.transform.localPosition = {0, -100, 0};
    auto& mask = laneMask.AddComponent<engine::SpriteMask>();
    // Lets the mask reach renderers outside its own subtree. The notes hang under a separate root,
    // so without it none of them would be clipped.
    mask.sceneWide = true;
    mask.size = {200, 200};   // covers x -100..100, y -200..0
    GameObject& notes = engine.CreateObject("notes");
    struct Case {
        const char* what;
        engine::Vec3 position;
        engine::MaskInteraction interaction;
        bool drawn, clipped;
        engine::Rect clip;
    };
    // The tail sprite is 32 x 16 units: 64 x 32 pixels at 2 pixels per unit.
    const Case cases[] = {
        {"outside, half past the line", {0, 0, 0}, engine::MaskInteraction::VisibleOutsideMask, true, true,
         {{0, 4}, {32, 8}}},
        {"outside, wholly under the mask", {0, -50, 0}, engine::MaskInteraction::VisibleOutsideMask, false, false, {}},
        {"outside, clear of the mask", {0, 50, 0}, engine::MaskInteraction::VisibleOutsideMask, true, false, {}},
        {"inside", {0, 0, 0}, engine::MaskInteraction::VisibleInsideMask, true, true, {{0, -100}, {200, 200}}},
        {"no interaction", {0, 0, 0}, engine::MaskInteraction::None, true, false, {}},
    };
    for (const Case& c : cases) {
        GameObject& note = engine.CreateObject("note", &notes.transform);
        note.transform.localPosition = c.position;
        Drawn(note, 0).maskInteraction = c.interaction;
        engine.Frame();
        const DrawCommand* command = WithTexture(1);
        EXPECT_EQ(command != nullptr, c.drawn) << c.what;
        if (command && c.drawn) {
            EXPECT_EQ(command->clipped, c.clipped) << c.what;
            if (c.clipped) {
                EXPECT_EQ(command->clip.center, c.clip.center) << c.what;
                EXPECT_EQ(command->clip.size, c.clip.size) << c.what;
            }
        }
        // All the notes use the same texture and the lookup takes the first match, so a note left
        // over would be mistaken for that of the next case.
        engine.Destroy(note);
    }
    GameObject& note = engine.CreateObject("note", &notes.transform);
    Drawn(note, 0).maskInteraction = engine::MaskInteraction::VisibleOutsideMask;
    mask.SetEnabled(false);   // the hold is over: the whole tail shows again
    engine.Frame();
    // ASSERT stops the test here if nothing was drawn, before the next line uses the pointer.
    ASSERT_NE(WithTexture(1), nullptr);
    EXPECT_FALSE(WithTexture(1)->clipped);
}

TEST_F(RenderPass, ACommandCarriesTheWorldTransformSizeAndFlip) {
    GameObject& parent = engine.CreateObject("parent");
    parent.transform.localPosition = {10, 20, 0};
    parent.transform.localRotation = 90;
    GameObject& child = engine.CreateObject("child", &parent.transform);
    child.transform.localPosition = {5, 0, 0};
    SpriteRenderer& r = Drawn(child, 0);

    const DrawCommand& c = Only();
    EXPECT_EQ(c.kind, DrawCommand::Kind::Sprite);
    EXPECT_EQ(c.size, (engine::Vec2{32, 16}));   // 64 x 32 pixels at 2 pixels per unit
    // The transform's origin is the object's world position. The parent's 90 degrees turn (5, 0)
    // into (0, 5), and adding (10, 20) gives (10, 25).
    const engine::Vec2 origin = c.transform.Apply({0, 0});
    EXPECT_NEAR(origin.x, 10, 1e-4);
    EXPECT_NEAR(origin.y, 25, 1e-4);
    // The source width stays in texture pixels, while the size above is in world units.
    EXPECT_EQ(c.srcW, 64);

    // A size set on the renderer replaces the one worked out from the sprite's pixels.
    r.size = {100, 50};
    r.flipX = true;
    const DrawCommand& flipped = Only();
    EXPECT_EQ(flipped.size, (engine::Vec2{100, 50}));
    const engine::Vec2 right = flipped.transform.Apply({1, 0});   // local +x mirrored: world -y of the rotated parent
    EXPECT_NEAR(right.x, 10, 1e-4);
    EXPECT_NEAR(right.y, 24, 1e-4);
}

TEST_F(RenderPass, TheViewHeightFollowsTallScreens) {
    struct Case {
        int width, height;
        float viewHeight;
    };
    // The expected height is the larger of 1366 and 768 x height / width. For 1080 x 1920 that is
    // 1365.3, so 1366 holds; for 1080 x 2340 it is 1664. A wide screen such as 1366 x 768 keeps
    // 1366.
    const Case cases[] = {{768, 1366, 1366}, {1080, 1920, 1366}, {1080, 2340, 768.0f * 2340 / 1080}, {1366, 768, 1366}};
    for (const Case& c : cases) {
        // The size changes between frames on the same engine, so the height has to be worked out
        // again for each frame.
        platform.SetScreenSize(c.width, c.height);
        engine.Frame();
        EXPECT_FLOAT_EQ(platform.LastFrame().viewHeight, c.viewHeight) << c.width << "x" << c.height;
    }
}

}  // namespace
