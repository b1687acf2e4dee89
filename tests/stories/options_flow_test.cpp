// Stories of the options screen and of the options a play obeys, on the headless game: keys
// rebound with conflicts refused, every option stored in settings.json at once, a pad's
// buttons driving the lanes, a play pausing when the window loses focus, and the countdown
// before a resumed play goes on.
#include <nlohmann/json.hpp>

#include "engine/Audio.h"
#include "engine/DataFolder.h"
#include "engine/Keys.h"
#include "menus/FrameRateReadout.h"
#include "scenes/PlayScene.h"
#include "state/Options.h"
#include "sumup_fixture.h"
#include "tests/support/TempFolder.h"

using namespace menus;

using namespace gameplay;

using namespace state;

using sumup_test::FlowGame;

namespace {

using engine::Key;

class OptionsFlow : public ::testing::Test {
protected:
    // Loading with a path in the temporary folder makes the options save there, so a test starts
    // without a settings file and leaves none behind.
    OptionsFlow() : store_(engine::Preferences::InMemory()), game_(*store_) {
        OptionsOf(game_.engine()).Load({}, {}, File());
    }

    std::filesystem::path File() const { return folder_ / "settings.json"; }
    // Parses the file anew at each call, so a check sees what has really been written by then.
    // With no file yet the result is a null value.
    nlohmann::json Stored() const {
        const auto text = engine::ReadFile(File());
        return text ? nlohmann::json::parse(*text) : nlohmann::json();
    }
    platform::headless::HeadlessPlatform& Platform() { return static_cast<platform::headless::HeadlessPlatform&>(game_.engine().platform()); }
    void Press(Key key) { game_.Press(key); }
    void OpenOptions() {
        game_.Enter("SelectModeScene");
        game_.Tap("BtnOptions");
        ASSERT_TRUE(game_.RunUntilScene("OptionsScene"));
        game_.RunFor(0.1);
    }
    // A freeplay play of week 1, song 0, up to the music's start.
    void StartPlay(const char* autoplay = "none") {
        // Without autoplay the lanes are left to the test, so its own presses are what the play
        // counts.
        game_.SetAutoplay(autoplay);
        if (game_.Scene() != "PlayScene") game_.Enter("SelectModeScene");
        GameConfig::SelectingMode = 1;
        GameConfig::SelectingWeek = 1;
        game_.engine().scenes().LoadSceneAsync("PlayScene");
        // Without this frame the wait below could be met at once by the old play, whose started
        // flag is already set.
        game_.Frame();   // a play screen already up is replaced at the frame's start
        ASSERT_TRUE(game_.RunUntil([&] { return game_.Play() && game_.Play()->started; }, 30));
    }

    // The order matters: the game is declared last and so is destroyed first, while the store and
    // the folder it may write to still exist.
    test_support::TempFolder folder_;
    std::unique_ptr<engine::Preferences> store_;
    FlowGame game_;
};

TEST_F(OptionsFlow, AKeyIsReboundByPressingItAKeyInUseIsRefusedAndResetBringsTheDefaultsBack) {
    OpenOptions();
    // The digits are the lane and the slot within it. Slots 0 and 1 take keys and slots 2 to 4 pad
    // buttons. In the file, slot 11 is therefore laneKeys[1 * 2 + 1], index 3, and slot 34 is
    // padButtons[3 * 3 + 2], index 11.
    game_.Tap("BtnSlot00");
    EXPECT_EQ(game_.TextOf("BtnSlot00Label"), "...");
    Press(Key::Q);
    EXPECT_EQ(game_.TextOf("BtnSlot00Label"), "Q");
    EXPECT_EQ(Stored()["laneKeys"][0], "Q");
    EXPECT_EQ(OptionsOf(game_.engine()).bindings().LaneOf(Key::Q), 0);

    game_.Tap("BtnSlot11");
    Press(Key::Q);
    // A refusal names the lane that holds the key and keeps the slot listening, so the presses
    // below still go to this slot until Escape ends it.
    EXPECT_EQ(game_.TextOf("TxtOptionsMessage"), "Q is already used by the Left lane");
    EXPECT_EQ(game_.TextOf("BtnSlot11Label"), "...") << "still waiting for a free key";
    Press(Key::PadA);
    EXPECT_EQ(game_.TextOf("TxtOptionsMessage"), "This slot takes a key; use a pad slot for buttons");
    Press(Key::Escape);
    EXPECT_EQ(game_.TextOf("BtnSlot11Label"), "Down") << "Escape cancels";
    // The file has to keep the old key as well, so neither the refused presses nor the cancel may
    // have stored anything.
    EXPECT_EQ(Stored()["laneKeys"][3], "Down");

    game_.Tap("BtnSlot34");
    Press(Key::PadRightStick);
    EXPECT_EQ(game_.TextOf("BtnSlot34Label"), "RS");
    EXPECT_EQ(Stored()["padButtons"][11], "PadRightStick");

    game_.Tap("BtnResetKeys");
    EXPECT_EQ(game_.TextOf("BtnSlot00Label"), "A");
    EXPECT_EQ(game_.TextOf("BtnSlot34Label"), "RB");
    EXPECT_EQ(Stored()["laneKeys"][0], "A");
    // Compares all slots at once, beyond the two that were changed and checked by label.
    EXPECT_EQ(OptionsOf(game_.engine()).bindings(), LaneBindings::Defaults());
}

TEST_F(OptionsFlow, EveryOptionTakesEffectAtOnceAndIsStored) {
    OpenOptions();
    // Each tap takes off 10%, so two leave the music at 80% and the single one below leaves the
    // effects at 90%.
    game_.Tap("BtnMusicDown");
    game_.Tap("BtnMusicDown");
    game_.Tap("BtnEffectsDown");
    game_.Tap("BtnFullscreen");
    // The offset goes up by 5 and then down by 1, which gives the +4 ms shown and the 4 stored.
    game_.Tap("BtnOffsetPlus5");
    game_.Tap("BtnOffsetMinus1");
    game_.Tap("BtnFocusPause");
    game_.Tap("BtnCountdown");

    EXPECT_EQ(game_.TextOf("TxtMusic"), "80%");
    EXPECT_EQ(game_.TextOf("TxtEffects"), "90%");
    EXPECT_EQ(game_.TextOf("BtnFullscreenLabel"), "Fullscreen: On");
    EXPECT_EQ(game_.TextOf("TxtOffset"), "+4 ms");
    EXPECT_EQ(game_.TextOf("BtnFocusPauseLabel"), "Pause when unfocused: Off");
    EXPECT_EQ(game_.TextOf("BtnCountdownLabel"), "Countdown on resume: Off");
    // Asks the mixer and the window themselves, as a label could change without the option taking
    // effect.
    auto& mixer = game_.engine().Extension<engine::AudioMixer>();
    EXPECT_FLOAT_EQ(mixer.Volume(engine::AudioGroup::Music), 0.8f);
    EXPECT_FLOAT_EQ(mixer.Volume(engine::AudioGroup::Effects), 0.9f);
    EXPECT_TRUE(Platform().IsFullscreen());

    const nlohmann::json stored = Stored();
    EXPECT_DOUBLE_EQ(stored["musicVolume"].get<double>(), 0.8);
    EXPECT_DOUBLE_EQ(stored["effectsVolume"].get<double>(), 0.9);
    EXPECT_EQ(stored["fullscreen"], true);
    EXPECT_EQ(stored["audioOffsetMs"], 4);
    EXPECT_EQ(stored["pauseOnFocusLoss"], false);
    EXPECT_EQ(stored["resumeCountdown"], false);
    // Reads the file back through the game's own loader, so a field that is written but not read,
    // or the reverse, shows up as a difference.
    EXPECT_EQ(state::Settings::Load(File()), OptionsOf(game_.engine()).settings());

    Press(Key::F11);   // anywhere
    EXPECT_FALSE(Platform().IsFullscreen());
    EXPECT_EQ(Stored()["fullscreen"], false);

    game_.Tap("BtnOptionsBack");
    EXPECT_TRUE(game_.RunUntilScene("SelectModeScene"));
}

TEST_F(OptionsFlow, TheFrameRateOptionPacesAPlayAndTheReadoutShowsTheRateInTheCorner) {
    game_.engine().Extension<FrameRateReadout>();
    OpenOptions();
    EXPECT_EQ(game_.TextOf("BtnMaxFpsLabel"), "FPS: 60");
    // The taps step through the rates and end on the display's own, which is stored as 0.
    for (const char* shown : {"FPS: 120", "FPS: 144", "FPS: 240", "FPS: display"}) {
        game_.Tap("BtnMaxFps");
        EXPECT_EQ(game_.TextOf("BtnMaxFpsLabel"), shown);
    }
    EXPECT_EQ(Stored()["maxFps"], 0);
    EXPECT_EQ(game_.engine().FindObject("FrameRate"), nullptr) << "no readout until it is asked for";
    game_.Tap("BtnShowFps");
    EXPECT_EQ(Stored()["showFps"], true);
    game_.Tap("BtnOptionsBack");
    ASSERT_TRUE(game_.RunUntilScene("SelectModeScene"));

    StartPlay();
    EXPECT_LE(Platform().TargetFrameRate(), 0) << "no cap of its own";
    EXPECT_TRUE(Platform().VSync()) << "0 is the display's refresh";
    game_.RunFor(1);
    // A frame of 1/60 second is 16.7 ms, so the text is exact here and does not depend on the
    // speed of the machine.
    EXPECT_EQ(game_.TextOf("FrameRate"), "60 fps  16.7 ms") << "the headless frames are a 60th of a second";
    // A fixed rate and vertical sync exclude each other: at 144 the platform gets the cap and the
    // sync goes off, the reverse of the setting 0 above. Both are checked on a newly started play.
    OptionsOf(game_.engine()).Change([](state::Settings& s) {
        s.maxFps = 144;
        s.showFps = false;
    });
    StartPlay();
    EXPECT_EQ(Platform().TargetFrameRate(), 144);
    EXPECT_FALSE(Platform().VSync());
    EXPECT_EQ(game_.engine().FindObject("FrameRate"), nullptr) << "hidden again";
}

TEST_F(OptionsFlow, FullScreenHasOneStateForF11TheScreenAndTheFileEvenUnderAnOverride) {
    state::Settings inForce;
    inForce.fullscreen = true;   // the run's --set fullscreen=true over a file that says false
    // The first argument is what the file holds and the second what is in force for this run, so
    // the two disagree on fullscreen from the start.
    OptionsOf(game_.engine()).Load({}, inForce, File());
    OpenOptions();
    EXPECT_EQ(game_.TextOf("BtnFullscreenLabel"), "Fullscreen: On");
    // Full screen starts on, so the first press has to turn it off. After each press the window,
    // the label and the file have to agree; toggling the file's value instead of the one in force
    // would be out of step.
    for (bool expected : {false, true, false}) {
        Press(Key::F11);
        EXPECT_EQ(Platform().IsFullscreen(), expected);
        EXPECT_EQ(game_.TextOf("BtnFullscreenLabel"), expected ? "Fullscreen: On" : "Fullscreen: Off");
        EXPECT_EQ(Stored()["fullscreen"], expected);
    }
    game_.Tap("BtnFullscreen");
    EXPECT_TRUE(Platform().IsFullscreen());
    EXPECT_EQ(game_.TextOf("BtnFullscreenLabel"), "Fullscreen: On");
    EXPECT_EQ(Stored()["fullscreen"], true);
}

TEST(TutorialCard, NamesTheKeysEachLaneIsBoundTo) {
    // The first slot of each lane is listed, then the second, both in lane order. Binding lane 3's
    // second slot to P therefore replaces the last word, "Right".
    EXPECT_EQ(scenes::TutorialKeysLine(LaneBindings::Defaults()), "Keys: A S W D  or  Left Down Up Right");
    LaneBindings rebound = LaneBindings::Defaults();
    ASSERT_TRUE(rebound.Bind(0, 0, Key::Q));
    ASSERT_TRUE(rebound.Bind(3, 1, Key::P));
    EXPECT_EQ(scenes::TutorialKeysLine(rebound), "Keys: Q S W D  or  Left Down Up P");
}

TEST_F(OptionsFlow, TheWindowsSizeIsKeptOnlyWhenThePlayerResizedIt) {
    state::Settings opened;   // the run opened the window at the platform's size
    // The size in force equals the window's, so RememberWindowSize finds no change and must not
    // even create the file.
    opened.windowWidth = Platform().ScreenWidth();
    opened.windowHeight = Platform().ScreenHeight();
    OptionsOf(game_.engine()).Load({}, opened, File());
    OptionsOf(game_.engine()).RememberWindowSize();
    EXPECT_FALSE(std::filesystem::exists(File())) << "not resized: nothing to keep (nor a --set size)";

    Platform().SetScreenSize(600, 1000);
    OptionsOf(game_.engine()).RememberWindowSize();
    EXPECT_EQ(Stored()["windowWidth"], 600);
    EXPECT_EQ(Stored()["windowHeight"], 1000);

    // Full screen is switched on before the size changes, so that the new size belongs to the
    // screen; 600 has to survive as the window's width.
    OptionsOf(game_.engine()).Change([](state::Settings& s) { s.fullscreen = true; });
    Platform().SetScreenSize(1920, 1080);
    OptionsOf(game_.engine()).RememberWindowSize();
    EXPECT_EQ(Stored()["windowWidth"], 600) << "a full screen's size is not the window's";
}

TEST_F(OptionsFlow, APadsButtonsDriveTheLanesAsBound) {
    LaneBindings bindings = LaneBindings::Defaults();
    // Empties lane 2's first pad slot and then binds the right stick to it, so the play has to
    // follow the changed bindings and not the defaults.
    bindings.slots[2][2] = Key::None;
    ASSERT_TRUE(bindings.Bind(2, 2, Key::PadRightStick));
    OptionsOf(game_.engine()).SetBindings(bindings);
    StartPlay();
    PlaySceneMediator& play = *game_.Play();
    // Presses with no note in reach are wrong presses: each counts one miss in its lane.
    const struct {
        Key button;
        int misses;
    } presses[] = {{Key::PadX, 1}, {Key::PadLeftTrigger, 1}, {Key::PadRightStick, 1}, {Key::PadUp, 0},
                   {Key::PadStart, 0}};
    for (const auto& press : presses) {
        // Compares the count before and after each press, so one case does not depend on the
        // misses of those before it.
        const int before = play.miss;
        Press(press.button);
        EXPECT_EQ(play.miss - before, press.misses) << engine::KeyName(press.button);
    }
    EXPECT_TRUE(GameConfig::Pause) << "Start pauses";
    EXPECT_TRUE(game_.Shown("PauseCanvas"));
}

TEST_F(OptionsFlow, LosingFocusPausesARunningPlayUnlessTheOptionIsOff) {
    for (const bool option : {true, false}) {
        SCOPED_TRACE(option ? "on" : "off");
        OptionsOf(game_.engine()).Change([&](state::Settings& s) { s.pauseOnFocusLoss = option; });
        StartPlay();
        Platform().QueueKind(engine::InputEvent::Kind::AppPause, Platform().Now() + 0.001);
        game_.RunFor(0.1);
        EXPECT_EQ(GameConfig::Pause, option);
        EXPECT_EQ(game_.Shown("PauseCanvas"), option);
        EXPECT_EQ(game_.Play()->musicAudioSource->isPaused(), option);
        Platform().QueueKind(engine::InputEvent::Kind::AppResume, Platform().Now() + 0.001);
        game_.RunFor(0.1);
        EXPECT_EQ(GameConfig::Pause, option) << "coming back leaves the pause to the player";
        // The pause flag is global and the time scale belongs to the engine, so both are put back
        // by hand before the next round starts its play in the same game.
        GameConfig::Pause = false;
        game_.engine().time().SetTimeScale(1);
    }
}

TEST_F(OptionsFlow, AResumedPlayCountsThreeTwoOneOnRealTimeBeforeItGoesOn) {
    StartPlay();
    game_.Tap("Pause");
    ASSERT_TRUE(GameConfig::Pause);
    game_.Tap("BtnResume");
    EXPECT_FALSE(game_.Shown("PauseCanvas"));
    EXPECT_TRUE(game_.Shown("TxtResumeCountdown"));
    // The music's position at the moment of resuming, against which its standing still is measured
    // after the count.
    const double music = game_.Play()->musicAudioSource->time();
    // The time scale stays 0 throughout, so the count can advance on real time alone. Each number
    // is up for one second, and the game stays paused under all three.
    for (const char* count : {"3", "2", "1"}) {
        EXPECT_EQ(game_.TextOf("TxtResumeCountdown"), count);
        EXPECT_TRUE(GameConfig::Pause);
        EXPECT_EQ(game_.engine().time().timeScale(), 0);
        game_.RunFor(1.0);
    }
    // A little past the third second, so the count is surely over; the 0.1 second allowed to the
    // music below covers this stretch.
    game_.RunFor(0.05);
    EXPECT_FALSE(game_.Shown("TxtResumeCountdown"));
    EXPECT_FALSE(GameConfig::Pause);
    EXPECT_EQ(game_.engine().time().timeScale(), 1);
    EXPECT_TRUE(game_.Play()->musicAudioSource->isPlaying());
    EXPECT_LT(game_.Play()->musicAudioSource->time() - music, 0.1) << "the music waited for the count";

    // Off: Resume goes on at once.
    OptionsOf(game_.engine()).Change([](state::Settings& s) { s.resumeCountdown = false; });
    game_.Tap("Pause");
    game_.Tap("BtnResume");
    EXPECT_FALSE(GameConfig::Pause);
    EXPECT_FALSE(game_.Shown("TxtResumeCountdown"));
}

}  // namespace
