#pragma once
// The menus in the game's default 540 x 960 window under a private X server, with silent audio
// and an in-memory store where the tutorial is done and the balance is 12450. A test's SetUp
// calls OpenWindow() first, then makes the engine and builds its scenes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "platform/sdl/SdlPlatform.h"
#include "sdl_support.h"
#include "sdl_pulse.h"
#include "sdl_xvfb.h"
#include "state/GameConfig.h"

namespace menus_window_test {

class MenuWindowTest : public ::testing::Test {
protected:
    // `soundServer`: the speakers are a private PulseAudio server's null sink, which plays at
    // the system clock's rate as a player's device does (for timing); else SDL's dummy driver.
    void OpenWindow(bool soundServer = false) {
        const std::string failure = sdl_test::EnsureDisplay();
        ASSERT_TRUE(failure.empty()) << failure;
        if (soundServer) {
            const std::string noServer = sdl_test::EnsureSoundServer();
            ASSERT_TRUE(noServer.empty()) << noServer;
        }
        ::setenv("SDL_AUDIODRIVER", soundServer ? "pulseaudio" : "dummy", 1);
        platform_ = platform::sdl::SdlPlatform::Create(platform::sdl::SdlPlatformConfig{});
        ASSERT_NE(platform_, nullptr);
        previous_ = engine::PlayerPrefs::SetCurrent(store_.get());
        state::GameConfig::Reset();
        store_->SetInt("ShowTutorial", 0);
        store_->SetInt("Coin", 12450);
        std::filesystem::create_directories(MENUS_SCREENSHOT_DIR);
    }
    void TearDown() override {
        engine_.reset();
        platform_.reset();
        state::GameConfig::Reset();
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
    // Saves the window as `name` in the screenshot folder and reads the picture back.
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

    std::unique_ptr<engine::Preferences> store_ = engine::Preferences::InMemory();
    engine::Preferences* previous_ = nullptr;
    std::unique_ptr<platform::sdl::SdlPlatform> platform_;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace menus_window_test
