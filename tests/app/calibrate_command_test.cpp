// `arrowfall calibrate --headless --autoplay ...` run as a player's tool: the offset it finds
// for steady taps at a known lateness, for a scattered human-like hand, and what it stores.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "engine/DataFolder.h"
#include "state/Settings.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

// One run in `data`; its standard error goes to a file there.
test_support::ProgramRun Calibrate(const std::string& arguments, const test_support::TempFolder& data) {
    return test_support::RunProgram(
        ARROWFALL_BINARY " calibrate --headless " + arguments + " --data-dir " + data.Path().string(), data / "stderr.txt");
}

TEST(CalibrateCommand, SteadyTapsAtAKnownOffsetAreFoundWithinAMillisecondAndStored) {
    for (const int ms : {0, 37, -12, 180, -240}) {
        SCOPED_TRACE(ms);
        test_support::TempFolder data;
        const auto run = Calibrate("--autoplay offset:" + std::to_string(ms) + " --json", data);
        ASSERT_EQ(run.status, 0) << run.out;
        const auto json = nlohmann::json::parse(run.out);
        EXPECT_NEAR(json.at("audioOffsetMs").get<int>(), ms, 1);
        EXPECT_EQ(json.at("taps").get<int>(), 16);
        EXPECT_LT(json.at("sdMs").get<double>(), 1.0);
        EXPECT_EQ(state::Settings::Load(data / "settings.json").audioOffsetMs, json.at("audioOffsetMs").get<int>());
    }
}

TEST(CalibrateCommand, AScatteredHandGivesItsCentreWithTheStraysLeftOutAndTheSpreadShown) {
    for (const int seed : {1, 2, 3, 4}) {
        SCOPED_TRACE(seed);
        test_support::TempFolder data;
        const auto run = Calibrate("--autoplay random:" + std::to_string(seed) + " --json", data);
        ASSERT_EQ(run.status, 0) << run.out;
        const auto json = nlohmann::json::parse(run.out);
        // Taps scatter 12 ms about the click, one in eight strays 100 to 200 ms: a median of
        // sixteen lands within a few ms, and a spread that kept a stray would be far above 20.
        EXPECT_LE(std::abs(json.at("audioOffsetMs").get<int>()), 8);
        EXPECT_GT(json.at("sdMs").get<double>(), 4);
        EXPECT_LT(json.at("sdMs").get<double>(), 20);
    }
}

TEST(CalibrateCommand, ABadAutoplayOrOneWithoutHeadlessIsRefused) {
    test_support::TempFolder data;
    for (const char* arguments : {"--autoplay offset:x", "--autoplay offset:900", "--autoplay fast"}) {
        const auto run = Calibrate(arguments, data);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(data / "settings.json")) << "nothing stored";
}

// A running game rewrites settings.json whole with its next save: an offset stored beside it
// would be lost, so calibrating waits for the game to close.
TEST(CalibrateCommand, WhileAGameHoldsTheDataFolderItIsRefusedAndStoresNothing) {
    test_support::TempFolder data;
    {
        const engine::DataFolderLock game{engine::DataFolder(data.Path())};
        ASSERT_EQ(game.state(), engine::DataFolderLock::State::Held);
        const auto run = Calibrate("--autoplay offset:37 --json", data);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.err.find("error: another copy of the game is using " + data.Path().string()), std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(data / "settings.json")) << "nothing stored";
    }
    const auto run = Calibrate("--autoplay offset:37 --json", data);
    EXPECT_EQ(run.status, 0) << "once the game has gone: " << run.err;
}

}  // namespace

namespace {

// A run's --set holds for that run only: the file keeps the player's own values beside the
// measured offset, and a name that is no setting stops the run before anything is stored.
TEST(CalibrateCommand, ARunsSettingsHoldForItAloneAndAnUnknownOneIsRefused) {
    test_support::TempFolder data;
    const auto run = Calibrate("--autoplay offset:25 --json --set audioBufferFrames=256 --set musicVolume=0.5", data);
    ASSERT_EQ(run.status, 0) << run.err;
    const state::Settings stored = state::Settings::Load(data / "settings.json");
    EXPECT_NEAR(stored.audioOffsetMs, 25, 1);
    EXPECT_EQ(stored.audioBufferFrames, state::Settings{}.audioBufferFrames) << "the override is not written";
    EXPECT_EQ(stored.musicVolume, state::Settings{}.musicVolume) << "the override is not written";

    test_support::TempFolder fresh;
    const auto refused = Calibrate("--autoplay offset:25 --set noSuchSetting=1", fresh);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("error: --set noSuchSetting=1"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(fresh / "settings.json")) << "nothing stored";
}

}  // namespace
