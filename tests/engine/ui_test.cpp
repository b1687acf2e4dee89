// UI widgets: buttons driven by scripted pointer events through the headless backend, what
// blocks a touch and what lets it through, sliders, and what the widgets draw.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/UI.h"
#include "tests/engine/core_support.h"

namespace {

using engine::Button;
using engine::GameObject;
using engine::Image;
using engine::Vec2;
using Lines = std::vector<std::string>;

// Clicks on a button's object whatever the button thinks, the way a click effect listens.
class ClickWatcher : public engine::Behaviour, public engine::IPointerHandler {
public:
    // Writes into the same list as the button's listeners, so a test can check the order between
    // the two.
    explicit ClickWatcher(Lines& log) : log_(log) {}
    // Reports the click even when the button refuses it, and marks that case, so a test can tell a
    // touch that never arrived from one the button ignored. An object without a button gets the
    // plain line.
    void OnPointerClick(const engine::PointerEvent&) override {
        const auto* button = GetComponent<Button>();
        log_.push_back(std::string("watcher.Click") + (button && !button->IsInteractable() ? " (not interactable)" : ""));
    }

private:
    Lines& log_;
};

class Widgets : public core_test::EngineTest {
protected:
    // Every widget is made under this one object, so a group added to it governs all of them. The
    // base fixture is constructed first, so the engine is ready here.
    Widgets() { screen = &engine.CreateObject("Canvas"); }

    // The image gives the button its touch area, centred on `at`: the default size reaches 100 to
    // each side and 50 up and down. The listeners copy the name because they outlive this call.
    Button& MakeButton(const std::string& name, Vec2 at, Vec2 size = {200, 100}) {
        GameObject& o = engine.CreateObject(name, &screen->transform);
        o.transform.localPosition = {at.x, at.y, 0};
        o.AddComponent<Image>().size = size;
        Button& b = o.AddComponent<Button>();
        b.onPress.AddListener([this, name] { log.push_back(name + ".Press"); });
        b.onRelease.AddListener([this, name] { log.push_back(name + ".Release"); });
        b.onClick.AddListener([this, name] { log.push_back(name + ".Click"); });
        return b;
    }
    // Without a parent the image goes under the screen. Objects made later lie above their earlier
    // siblings, so the order of calls matters in tests about covering.
    Image& MakeImage(const std::string& name, Vec2 at, Vec2 size, GameObject* parent = nullptr) {
        GameObject& o = engine.CreateObject(name, &(parent ? parent : screen)->transform);
        o.transform.localPosition = {at.x, at.y, 0};
        Image& image = o.AddComponent<Image>();
        image.size = size;
        return image;
    }
    // A press at `down` and a lift at `up`, a few frames apart, then enough frames to see both.
    void Tap(Vec2 down, Vec2 up, int pointer = 0) {
        // Both events are stamped relative to the current time, so taps in a loop follow each
        // other instead of landing in the past.
        const double t = platform.Now();
        platform.PointerDown(down, t + 0.01, pointer);
        platform.PointerUp(up, t + 0.08, pointer);
        Frames(8);
    }
    // Empties the log as it reads it, so each check sees just the lines since the one before.
    Lines Take() { return std::exchange(log, {}); }

    GameObject* screen = nullptr;
    Lines log;
};

// The lift is at a different point from the press but still inside the 200 by 100 area, which is
// enough for a click. Release is reported before Click.
TEST_F(Widgets, AButtonIsClickedByAPressAndALiftOnIt) {
    Button& play = MakeButton("play", {0, 0});
    platform.PointerDown({10, 10}, 0.01);
    Frames(3);
    EXPECT_TRUE(play.IsPressed());
    EXPECT_TRUE(engine.input().Pointer(0)->held);
    EXPECT_EQ(Take(), (Lines{"play.Press"}));
    platform.PointerUp({-90, -40}, platform.Now());
    Frames(2);
    EXPECT_FALSE(play.IsPressed());
    EXPECT_EQ(Take(), (Lines{"play.Release", "play.Click"}));

    struct Case {
        const char* story;
        Vec2 down, up;
        Lines expected;
    } cases[] = {
        {"pressed on, lifted off", {0, 0}, {300, 0}, {"play.Release"}},
        {"pressed off, lifted on", {300, 0}, {0, 0}, {}},
        {"just outside the edge", {101, 0}, {101, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        Tap(c.down, c.up);
        Lines got = Take();
        // The press was checked above, so it is dropped here and the table lists what the lift
        // brings. For a press outside the button nothing is logged at all; x 101 is one unit past
        // the half width.
        if (!got.empty() && got.front() == "play.Press") got.erase(got.begin());
        EXPECT_EQ(got, c.expected);
    }
}

// The cover is larger than the button, so the tap at the centre falls on both. A higher sorting
// order wins, then the later place in the hierarchy, and a picture that is no raycast target is
// passed over.
TEST_F(Widgets, WhatLiesOnTopDecidesWhetherTheButtonBelowIsReached) {
    struct Case {
        const char* story;
        bool raycastTarget;
        int sortingOrder;
        bool drawnFirst;   // made before the button, so below it in hierarchy order
        bool reachesButton;
    } cases[] = {
        {"a picture over it that catches touches blocks it", true, 0, false, false},
        {"a picture over it that does not catch touches lets it through", false, 0, false, true},
        {"a picture below it in the hierarchy does not block", true, 0, true, true},
        {"a picture below in the hierarchy but sorted on top blocks", true, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        // A fresh parent for each case keeps the pair's order apart from other objects and lets
        // one Destroy remove both.
        GameObject& layer = engine.CreateObject("layer", &screen->transform);
        Image* cover = nullptr;
        if (c.drawnFirst) cover = &MakeImage("cover", {0, 0}, {400, 400}, &layer);
        // MakeButton puts the button under the screen, so it is moved here. It joins the layer
        // after a cover made first and before one made next, which is what the case's order relies
        // on.
        MakeButton("btn", {0, 0}).transform().SetParent(&layer.transform, true);
        if (!c.drawnFirst) cover = &MakeImage("cover", {0, 0}, {400, 400}, &layer);
        cover->raycastTarget = c.raycastTarget;
        cover->sortingOrder = c.sortingOrder;
        Tap({0, 0}, {0, 0});
        EXPECT_EQ(Take(), c.reachesButton ? (Lines{"btn.Press", "btn.Release", "btn.Click"}) : Lines{});
        engine.Destroy(layer);
        // Destruction takes effect at the end of a step, so a frame must pass or the old button
        // would still be there for the next tap.
        engine.Frame();
    }
}

// The two switches differ in where the touch stops. Without blocksRaycasts the touch finds
// nothing, so even the watcher stays silent; without interactable it arrives, but the button takes
// no press and the watcher still hears the click.
TEST_F(Widgets, TheScreenCanStopItsControlsFromTakingTouches) {
    Button& pause = MakeButton("pause", {0, 0});
    pause.gameObject().AddComponent<ClickWatcher>(log);
    auto& group = screen->AddComponent<engine::TouchGroup>();
    struct Case {
        const char* story;
        bool blocksRaycasts, interactable;
        Lines expected;
    } cases[] = {
        {"open", true, true, {"pause.Press", "pause.Release", "pause.Click", "watcher.Click"}},
        {"touches pass through the screen", false, true, {}},
        {"touched but not interactable", true, false, {"watcher.Click (not interactable)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        group.blocksRaycasts = c.blocksRaycasts;
        group.interactable = c.interactable;
        Tap({0, 0}, {0, 0});
        EXPECT_EQ(Take(), c.expected);
    }
    group.blocksRaycasts = group.interactable = true;
    // With the group out of the way, the refusal below can come from the button's own flag alone.
    group.SetEnabled(false);
    pause.interactable = false;
    Tap({0, 0}, {0, 0});
    EXPECT_EQ(Take(), (Lines{"watcher.Click (not interactable)"})) << "the button's own switch";
}

// Each pointer id is tied to the button it went down on, so lifting finger 1 releases the left
// button and leaves the right one held.
TEST_F(Widgets, EachFingerHoldsItsOwnLaneControl) {
    Button& left = MakeButton("left", {-200, 0});
    Button& right = MakeButton("right", {200, 0});
    platform.PointerDown({-200, 0}, 0.01, 1);
    platform.PointerDown({200, 0}, 0.02, 2);
    Frames(4);
    EXPECT_TRUE(left.IsPressed());
    EXPECT_TRUE(right.IsPressed());
    platform.PointerUp({-200, 0}, platform.Now(), 1);
    Frames(2);
    EXPECT_FALSE(left.IsPressed());
    EXPECT_TRUE(right.IsPressed());
    EXPECT_EQ(Take(), (Lines{"left.Press", "right.Press", "left.Release", "left.Click"}));

    // Finger 2 is still down here; being hidden is what ends the press.
    right.gameObject().SetActive(false);
    EXPECT_FALSE(right.IsPressed()) << "a hidden control lets go";
}

TEST_F(Widgets, ASliderClampsItsOwnValueAndReportsOnlyRealChanges) {
    GameObject& bar = engine.CreateObject("sldScore", &screen->transform);
    Image& fill = MakeImage("fill", {0, 0}, {0, 20}, &bar);
    GameObject& handle = engine.CreateObject("sldHandle", &bar.transform);
    auto& slider = bar.AddComponent<engine::Slider>();
    // The slider moves these parts itself, so the checks below read them without drawing a frame.
    slider.fillImage = &fill;
    slider.handle = &handle.transform;
    slider.length = 400;
    // Set before the listener is added, so whatever it does to the value is not in the list.
    slider.SetMaxValue(4);
    std::vector<float> changes;
    slider.onValueChanged.AddListener([&](float v) { changes.push_back(v); });

    // Repeats and values that clamp to the current one bring no report: 6 becomes 4 and is
    // reported, the 9 after it is not. NAN is ignored and leaves 1.5 in place.
    const struct {
        float set;
        float value;
    } steps[] = {{2, 2}, {2, 2}, {6, 4}, {9, 4}, {-1, 0}, {0, 0}, {1.5f, 1.5f}, {NAN, 1.5f}};
    for (const auto& s : steps) {
        slider.SetValue(s.set);
        EXPECT_EQ(slider.value(), s.value) << "set " << s.set;
    }
    EXPECT_EQ(changes, (std::vector<float>{2, 4, 0, 1.5f}));
    // 1.5 of 4 along a length of 400 is 150. The bar is centred, so its left end is at -200; the
    // fill's centre lies half its width further on and the handle at its tip.
    EXPECT_FLOAT_EQ(fill.size.x, 150);
    EXPECT_FLOAT_EQ(fill.transform().localPosition.x, -200 + 75) << "stretches from the left end";
    EXPECT_FLOAT_EQ(handle.transform.localPosition.x, -200 + 150);

    slider.SetMaxValue(1);
    EXPECT_EQ(slider.value(), 1);
    EXPECT_EQ(changes.back(), 1) << "a narrower range that moves the value reports it";
    slider.SetValueWithoutNotify(0.5f);
    EXPECT_EQ(slider.value(), 0.5f);
    // Four changes from the steps and one from the narrower range; the silent set added none.
    EXPECT_EQ(changes.size(), 5u);

    slider.wholeNumbers = true;
    slider.SetMaxValue(10);
    slider.SetValue(3.4f);
    EXPECT_EQ(slider.value(), 3);
}

// The image's own alpha is 1, so the 0.5 in its command comes from the group on the screen above
// it. Commands arrive in drawing order, the image made first and then the label.
TEST_F(Widgets, ImagesAndLabelsDrawWithTheirGroupsAlpha) {
    auto& group = screen->AddComponent<engine::CanvasGroup>();
    group.alpha = 0.5f;
    Image& highlight = MakeImage("imgHitbox", {0, -500}, {180, 180});
    highlight.color = {1, 1, 1, 1};
    GameObject& label = engine.CreateObject("txtScore", &screen->transform);
    auto& text = label.AddComponent<engine::Text>();
    text.text = "Combo: 0     Miss: 0     Score: 350";
    text.fontSize = 40;
    text.alignment = engine::TextAlign::Left;
    engine.Frame();
    const auto& commands = platform.LastFrame().commands;
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, engine::DrawCommand::Kind::Quad) << "an image without a sprite is a plain quad";
    EXPECT_EQ(commands[0].size, (Vec2{180, 180}));
    EXPECT_EQ(commands[0].transform.ty, -500);
    EXPECT_EQ(commands[0].color.a, 0.5f);
    EXPECT_EQ(commands[1].kind, engine::DrawCommand::Kind::Text);
    EXPECT_EQ(commands[1].text, "Combo: 0     Miss: 0     Score: 350");
    EXPECT_EQ(commands[1].fontSize, 40);
    EXPECT_EQ(commands[1].align, engine::TextAlign::Left);
    EXPECT_EQ(commands[1].color.a, 0.5f);

    highlight.SetEnabled(false);
    engine.Frame();
    // The last frame is fetched again after the new one is drawn; the label's command is the one
    // left.
    EXPECT_EQ(platform.LastFrame().commands.size(), 1u);
}

TEST(UiEvents, ListenersAddedOrClearedDuringARunTakeEffectAfterIt) {
    engine::Event<int> event;
    std::vector<std::string> seen;
    // Adds another listener each time it runs. The new one is counted at once but not called in
    // the same Invoke, so one call leaves three listeners and just two lines.
    event.AddListener([&](int v) {
        seen.push_back("a" + std::to_string(v));
        event.AddListener([&](int w) { seen.push_back("late" + std::to_string(w)); });
    });
    event.AddListener([&](int v) { seen.push_back("b" + std::to_string(v)); });
    event.Invoke(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1"}));
    EXPECT_EQ(event.ListenerCount(), 3u);

    engine::Event<> cleared;
    int calls = 0;
    cleared.AddListener([&] {
        ++calls;
        cleared.RemoveAllListeners();
    });
    cleared.AddListener([&] { ++calls; });
    cleared.Invoke();
    cleared.Invoke();
    // The first listener clears the list, and the second is then not called even in that same run.
    // The second Invoke finds no listeners, so the count stays at one.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cleared.ListenerCount(), 0u);
}

}  // namespace
