// The menu screens in the window, under a private X server: each is drawn, saved as a PNG (the
// pictures in docs/ come from here) and checked where the layout puts something that matters.
#include <gtest/gtest.h>

#include "menus/MenuFocus.h"
#include "platform/services/AnalyticsSink.h"
#include "scenes/MenuScenes.h"
#include "sdl_window_fixture.h"
#include "state/GameConfig.h"

using namespace menus;

using namespace state;

namespace {

class MenuWindow : public menus_window_test::MenuWindowTest {
protected:
    void SetUp() override {
        OpenWindow();
        if (HasFatalFailure()) return;
        engine_ = std::make_unique<engine::Engine>(*platform_);
        scenes::RegisterMenuScenes(*engine_);
        scenes::StartSceneServices services;
        services.analytics = &sink_;
        scenes::BuildStartScene(*engine_, services);
    }

    static bool Greenish(sdl_test::Rgb c) { return c.g > c.r + 40 && c.g > c.b + 20; }

    platform::services::NullAnalyticsSink sink_;
};

TEST_F(MenuWindow, StartModeAndStoryScreensDrawTheirControls) {
    RunFor(0.6);
    auto start = Shot("start-screen.png");
    ASSERT_TRUE(start.Loaded());
    EXPECT_EQ(start.Width(), 540);

    Open("SelectModeScene");
    auto mode = Shot("select-mode.png");
    ASSERT_TRUE(mode.Loaded());
    // The story button (pink) and the freeplay button (blue), left of their labels.
    const auto story = At(mode, -170, -300), freeplay = At(mode, -170, -470);
    EXPECT_GT(story.r, story.b) << story.r << "," << story.g << "," << story.b;
    EXPECT_GT(freeplay.b, freeplay.r) << freeplay.r << "," << freeplay.g << "," << freeplay.b;

    // Week 3 unlocked, with a best score: the start button shows.
    store_->SetInt(GameConfig::ListWeek[3], 1);
    store_->SetInt(GameConfig::WeekScoreKey(GameConfig::ListWeek[3]), 18250);
    GameConfig::SelectingWeek = 3;
    GameConfig::SelectingDifficult = 1;
    Open("StoryModeScene");
    auto week = Shot("story-mode.png");
    ASSERT_TRUE(week.Loaded());
    EXPECT_TRUE(Greenish(At(week, -160, -683 + 150)));

    // A locked week shows the warning in its place.
    GameConfig::SelectingWeek = 4;
    Open("StoryModeScene");
    auto locked = Shot("story-mode-locked.png");
    EXPECT_FALSE(Greenish(At(locked, -160, -683 + 150)));
}

TEST_F(MenuWindow, TheOptionsAndCalibrationScreensDrawTheirControls) {
    RunFor(0.6);
    Open("OptionsScene");
    auto options = Shot("options-screen.png");
    ASSERT_TRUE(options.Loaded());
    // The left lane's first key slot: a violet button face; the focus frame lies over it in gold.
    const auto slot = At(options, -180 + 40, 440);
    EXPECT_GT(slot.r, slot.g) << slot.r << "," << slot.g << "," << slot.b;
    const auto music = At(options, 240 + 26, 10);   // the music "+" button, beside its glyph
    EXPECT_GT(music.b, music.g) << music.r << "," << music.g << "," << music.b;

    Open("CalibrationScene");
    RunFor(0.3);
    auto calibration = Shot("calibration.png");
    ASSERT_TRUE(calibration.Loaded());
    // "Start over" has the focus: its face shows as it is (violet), inside a gold ring.
    MenuFocus* focus = nullptr;
    for (engine::GameObject* root : engine_->scenes().ActiveScene().roots())
        for (MenuFocus* found : root->GetComponentsInChildren<MenuFocus>()) focus = found;
    ASSERT_TRUE(focus && focus->Focused());
    const engine::Vec2 centre = focus->Focused()->transform().position().xy();
    const auto face = At(calibration, centre.x, centre.y - 12);
    EXPECT_GT(face.b, face.r) << face.r << "," << face.g << "," << face.b;
    const auto ring = At(calibration, centre.x, centre.y + focus->frame->size.y / 2);
    EXPECT_GT(ring.r, ring.b) << ring.r << "," << ring.g << "," << ring.b;
}

}  // namespace
