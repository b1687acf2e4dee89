// The menu screens in the window, under a private X server: each is drawn, saved as a PNG (the
// pictures in docs/ come from here) and checked where the layout puts something that matters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "platform/services/AnalyticsSink.h"
#include "platform/sdl/SdlPlatform.h"
#include "scenes/MenuScenes.h"
#include "sdl_support.h"
#include "sdl_xvfb.h"
#include "state/GameConfig.h"

namespace {

class MenuWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string failure = sdl_test::EnsureDisplay();
        ASSERT_TRUE(failure.empty()) << failure;
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::sdl::SdlPlatformConfig config;   // the game's default 540 x 960 window
        platform_ = platform::sdl::SdlPlatform::Create(config);
        ASSERT_NE(platform_, nullptr);
        previous_ = engine::PlayerPrefs::SetCurrent(store_.get());
        GameConfig::Reset();
        store_->SetInt("ShowTutorial", 0);
        store_->SetInt("Coin", 12450);
        engine_ = std::make_unique<engine::Engine>(*platform_);
        scenes::RegisterMenuScenes(*engine_);
        scenes::StartSceneServices services;
        services.analytics = &sink_;
        scenes::BuildStartScene(*engine_, services);
        std::filesystem::create_directories(MENUS_SCREENSHOT_DIR);
    }
    void TearDown() override {
        engine_.reset();
        platform_.reset();
        GameConfig::Reset();
        engine::PlayerPrefs::SetCurrent(previous_);
        ::unsetenv("SDL_AUDIODRIVER");
    }

    void RunFor(double seconds) {
        const double end = platform_->Now() + seconds;
        while (platform_->Now() < end) engine_->Frame();
    }
    void Open(const char* scene) {
        engine_->scenes().LoadSceneAsync(scene);
        RunFor(0.4);
        ASSERT_EQ(engine_->scenes().ActiveSceneName(), scene);
    }
    sdl_test::Image Shot(const std::string& name) {
        const auto file = std::filesystem::path(MENUS_SCREENSHOT_DIR) / name;
        EXPECT_TRUE(platform_->SaveScreenshot(file)) << file;
        return sdl_test::Image(file);
    }
    // A layout point of the 768 x 1366 view as a pixel of the 540 x 960 window.
    static sdl_test::Rgb At(const sdl_test::Image& shot, float x, float y) {
        const float scale = 540.0f / 768.0f;
        return shot.At(static_cast<int>((x + 384) * scale), static_cast<int>((683 - y) * scale));
    }
    static bool Greenish(sdl_test::Rgb c) { return c.g > c.r + 40 && c.g > c.b + 20; }

    std::unique_ptr<engine::Preferences> store_ = engine::Preferences::InMemory();
    engine::Preferences* previous_ = nullptr;
    services::NullAnalyticsSink sink_;
    std::unique_ptr<platform::sdl::SdlPlatform> platform_;
    std::unique_ptr<engine::Engine> engine_;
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

}  // namespace
