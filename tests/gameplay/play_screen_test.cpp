// Stories of play on the real play screen, headless: the layout of "PlayScene", the play
// controller, the notes and their areas, driven frame by frame on a virtual clock.
//
// The screen runs a chart without notes (its music is the tutorial's), so that each story
// places exactly the notes it talks about, where it wants them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/Audio.h"
#include "engine/Pool.h"
#include "engine/Render.h"
#include "gameplay/Autoplay.h"
#include "gameplay/CharacterMediator.h"
#include "gameplay/EatEffect.h"
#include "gameplay/HitboxMediator.h"
#include "engine/Physics.h"
#include "gameplay/PlayServices.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/Render.h"
#include "engine/Resources.h"
#include "engine/SongClock.h"
#include "state/Settings.h"
#include "engine/UI.h"
#include "gameplay/NoteItem.h"
#include "gameplay/NotePool.h"
#include "gameplay/NoteSpawnMediator.h"
#include "gameplay/PlaySceneMediator.h"
#include "platform/headless/HeadlessPlatform.h"
#include "scenes/PlayScene.h"
#include "state/GameConfig.h"
#include "state/Options.h"
#include "state/Signals.h"

using namespace gameplay;

using namespace state;

namespace {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 60.0;
constexpr float kH = 1366;
constexpr float kHitLine = 160 - kH;   // local height in the notes' container

// Seven seconds of a busy chart: a player note every 100 ms walking the lanes (each lane every
// 400 ms), a second lane with every fifth, a 150 ms hold with every seventh (over before its
// lane's next note), and the opponent's notes in between.
std::string DenseChart() {
    std::string notes;
    auto add = [&](int time, int lane, int length) {
        notes += (notes.empty() ? "" : ",") + std::string("[") + std::to_string(time) + "," + std::to_string(lane) + "," +
                 std::to_string(length) + "]";
    };
    for (int k = 0; k < 70; ++k) {
        const int time = 1000 + 100 * k, lane = k * 3 % 4;
        const bool chord = k % 5 == 0;
        add(time, lane, !chord && k % 7 == 0 ? 150 : 0);
        if (chord) add(time, (lane + 2) % 4, 0);
        if (k % 4 == 1) add(time + 50, 4 + k % 4, 0);
    }
    return R"({"song":{"song":"Tutorial","speed":34,"bpm":100,"notes":[{"mustHitSection":true,"sectionNotes":[)" + notes +
           "]}]}}";
}
constexpr int kDensePlayerNotes = 70 + 14;

// A copy of the resources this screen uses (the resource loader refuses links that lead out of
// its folder), with tutorial charts that hold no notes.
fs::path FixtureResources() {
    const fs::path real = engine::Resources::DefaultRoot();
    // One folder per process: CTest runs each test in its own process, several at once, and a
    // shared folder would be half-written by one while another reads it.
    const fs::path root = fs::path(::testing::TempDir()) / ("play_screen_resources-" + std::to_string(::getpid()));
    static const struct RemovedAtExit {
        fs::path folder;
        ~RemovedAtExit() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{root};
    for (const char* entry : {"Sprites/Play", "Sprites/Tutorial", "Sprites/Characters/guide", "Sprites/Backgrounds/week_0.png",
                              "Sprites/UI/button_pause.png", "Sounds", "iconGrid.png", "iconGrid.atlas.json", "Music/Tutorial.ogg"}) {
        fs::create_directories((root / entry).parent_path());
        if (!fs::exists(root / entry)) fs::copy(real / entry, root / entry, fs::copy_options::recursive);
    }
    fs::create_directories(root / "Music" / "Tutorial");
    std::ofstream(root / "Music" / "Tutorial" / "easy.json")
        << R"({"song":{"song":"Tutorial","speed":34,"bpm":100,"notes":[]}})";
    // Three notes due together; a hold too short to be long; a hold longer than the screen.
    std::ofstream(root / "Music" / "Tutorial" / "normal.json")
        << R"({"song":{"song":"Tutorial","speed":34,"bpm":100,"notes":[{"mustHitSection":true,"sectionNotes":)"
           R"([[1000,2,0],[1000,0,0],[1000,1,0],[2000,3,65],[3000,0,5000]]}]}})";
    std::ofstream(root / "Music" / "Tutorial" / "hard.json") << DenseChart();
    // One long note held for 300 ms: 333 ms at 2.732 units/ms, less the 90 units the tail is
    // shortened by.
    std::ofstream(root / "Music" / "Tutorial" / "alt.json")
        << R"({"song":{"song":"Tutorial","speed":34,"bpm":100,"notes":[{"mustHitSection":true,"sectionNotes":)"
           R"([[2000,1,332.94]]}]}})";
    // Charts no play can use, for a song this fixture has nothing else of: one the reader
    // refuses, one whose notes would never arrive.
    fs::create_directories(root / "Music" / "First Light");
    std::ofstream(root / "Music" / "First Light" / "easy.json") << R"({"song":{"song":"First Light","speed":"fast"}})";
    std::ofstream(root / "Music" / "First Light" / "normal.json")
        << R"({"song":{"song":"First Light","speed":0,"notes":[{"mustHitSection":true,"sectionNotes":[[1000,1,0]]}]}})";
    return root;
}

class PlayScreen : public ::testing::Test {
protected:
    void Start(bool tutorial = false, int difficulty = 0, platform::headless::HeadlessOptions options = {},
               const char* autoplay = nullptr, gameplay::JudgeAt judgeAt = gameplay::JudgeAt::Press, int mode = 1, int week = 0,
               const state::Settings* settings = nullptr) {
        GameConfig::Reset();
        GameConfig::SelectingMode = mode;
        GameConfig::SelectingWeek = week;
        GameConfig::SelectingSong = 0;
        GameConfig::SelectingDifficult = difficulty;   // easy: 10 coins per note
        GameConfig::CurrentReward = 0;
        GameConfig::_showTutorial = tutorial ? 1 : 0;
        prefs_ = engine::Preferences::InMemory();
        engine::PlayerPrefs::SetCurrent(prefs_.get());
        platform_ = std::make_unique<platform::headless::HeadlessPlatform>(options);
        engine_ = std::make_unique<engine::Engine>(*platform_);
        engine_->Extension<engine::Resources>().SetRoot(FixtureResources());
        if (autoplay) engine_->Extension<AutoplaySource>().mode = *AutoplayMode::Parse(autoplay);
        gameplay::JudgeRuleOf(*engine_).judgeAt = judgeAt;
        if (settings) OptionsOf(*engine_).Load(*settings, *settings, {});
        scenes::RegisterPlayScene(*engine_);
        engine_->scenes().LoadSceneAsync("PlayScene");
        engine_->Frame();
        play_ = engine_->FindObject("PlayScene")->GetComponent<PlaySceneMediator>();
        ASSERT_NE(play_, nullptr);
    }
    void TearDown() override {
        engine_.reset();
        engine::PlayerPrefs::SetCurrent(nullptr);
        GameConfig::_showTutorial = 0;
    }

    double Now() const { return platform_->Now(); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) engine_->Frame();
    }
    void RunUntil(const std::function<bool()>& done, double limitSeconds = 20) {
        const double end = Now() + limitSeconds;
        while (!done() && Now() < end) engine_->Frame();
        ASSERT_TRUE(done()) << "not reached within " << limitSeconds << " s";
    }
    void RunFor(double seconds) {
        const double end = Now() + seconds;
        while (Now() < end - 1e-9) engine_->Frame();
    }
    void StartMusic() { RunUntil([&] { return play_->started; }); }

    // A player's note of `lane` standing still `above` units above the hit line (below when
    // negative), announced as the spawner announces it. Two frames let the trigger areas see it.
    NoteItem* Place(int lane, float above, float tail = 0, float duration = 0) {
        NotePool* pool = play_->noteSpawnMediator->notePool;
        NoteItem* note = pool->SpawnNote(lane, true, tail, {}, duration, 0);
        note->transform().localPosition = {scenes::PlayLayout::kLaneX[static_cast<std::size_t>(lane)], kHitLine + above, 0};
        Signals::Get<AddNewNoteSignal>().Dispatch(note);
        Frames(3);
        return note;
    }
    float Health() const {
        EXPECT_EQ(play_->sldScore->value(), play_->Health()) << "the health bar shows the play's health";
        return play_->Health();
    }
    // Every graded press's judged offset so far, in order.
    std::vector<float> Offsets() const {
        std::vector<float> offsets;
        for (const PressTiming& press : play_->details.presses) offsets.push_back(press.offsetMs);
        return offsets;
    }

    std::unique_ptr<engine::Preferences> prefs_;
    std::unique_ptr<platform::headless::HeadlessPlatform> platform_;
    std::unique_ptr<engine::Engine> engine_;
    PlaySceneMediator* play_ = nullptr;
};

struct GradeCase {
    float above;   // signed distance from the hit line
    int grade;
    int scoreChange;
};

TEST_F(PlayScreen, APressIsGradedByTheNotesDistanceFromTheHitLine) {
    Start();
    StartMusic();
    const GradeCase cases[] = {
        {50, 0, 350}, {100, 1, 200}, {150, 2, 0}, {150.01f, 3, -300},
        {-50, 0, 350}, {-100, 1, 200}, {-150, 2, 0}, {-150.01f, 3, -300},
    };
    for (const GradeCase& c : cases) {
        SCOPED_TRACE(c.above);
        NoteItem* note = Place(1, c.above);
        ASSERT_EQ(note->status, Status::CAN_EAT);
        const auto grades = play_->result.grades;
        const int score = play_->score;
        play_->OnButtonClick(1);
        play_->OnCancelClickButton(1);
        EXPECT_EQ(play_->result.grades[static_cast<std::size_t>(c.grade)], grades[static_cast<std::size_t>(c.grade)] + 1);
        EXPECT_EQ(play_->score, score + c.scoreChange);
        EXPECT_FALSE(note->gameObject().activeSelf()) << "a hit short note goes back to its pool";
        EXPECT_TRUE(play_->listNodeItem[1].empty());
    }
}

// The bursts under a lane's target that are showing now.
std::vector<engine::GameObject*> ShowingBursts(const HitboxMediator& hitbox) {
    std::vector<engine::GameObject*> showing;
    for (engine::Transform* child : hitbox.imgTrigger->transform().children())
        if (child->gameObject().activeSelf() && child->gameObject().GetComponent<engine::Animator>())
            showing.push_back(&child->gameObject());
    return showing;
}

TEST_F(PlayScreen, HitBurstsComeFromTheLanesPoolShowInFrontOfTheTargetAndGoBackWhenPlayed) {
    Start();
    StartMusic();
    const HitboxMediator& hitbox = *play_->listHitbox[2];
    const engine::Vec3 target = hitbox.imgTrigger->transform().position();
    auto hit = [&] {
        Place(2, 0);
        play_->OnButtonClick(2);
        play_->OnCancelClickButton(2);
    };
    hit();
    std::vector<engine::GameObject*> showing = ShowingBursts(hitbox);
    ASSERT_EQ(showing.size(), 1u);
    engine::GameObject* first = showing[0];
    engine::ObjectPool* pool = engine::ObjectPool::Of(*first);
    ASSERT_NE(pool, nullptr) << "a burst is one of the lane's pooled copies";
    const std::size_t made = pool->CountAll();
    EXPECT_EQ(made, static_cast<std::size_t>(HitboxMediator::kPrewarmedBursts)) << "made before the play, none on a hit";
    const engine::Vec3 at = first->transform.position();
    EXPECT_FLOAT_EQ(at.x, target.x);
    EXPECT_FLOAT_EQ(at.y, target.y);
    EXPECT_FLOAT_EQ(at.z, target.z - 1);

    // A second hit while the first still plays takes another copy.
    hit();
    EXPECT_EQ(ShowingBursts(hitbox).size(), 2u);
    RunUntil([&] { return ShowingBursts(hitbox).empty(); }, 3);
    EXPECT_EQ(pool->CountInactive(), made) << "both went back when played";

    // Many hits later, still the same copies, each starting from its first frame.
    for (int i = 0; i < 6; ++i) {
        hit();
        showing = ShowingBursts(hitbox);
        ASSERT_EQ(showing.size(), 1u);
        const engine::StateMachine& machine = showing[0]->GetComponent<engine::Animator>()->machine();
        EXPECT_EQ(machine.frameIndex(), 0);
        EXPECT_FALSE(machine.finished());
        EXPECT_FLOAT_EQ(showing[0]->transform.position().z, target.z - 1);
        RunUntil([&] { return ShowingBursts(hitbox).empty(); }, 3);
    }
    EXPECT_EQ(pool->CountAll(), made);
}

TEST_F(PlayScreen, WorkedExampleOfTwoHitsAndAWrongPress) {
    Start();
    StartMusic();
    ASSERT_EQ(play_->coinPerNote, 10);
    EXPECT_EQ(play_->txtScore->text, "Combo: 0     Miss: 0     Score: 350");
    EXPECT_FLOAT_EQ(Health(), 2);

    Place(0, 0);
    play_->OnButtonClick(0);
    EXPECT_EQ(play_->score, 700);
    EXPECT_EQ(play_->combo, 1);
    EXPECT_EQ(GameConfig::CurrentReward, 20);
    EXPECT_FLOAT_EQ(Health(), 2);   // + 0.2, held at the bar's maximum

    Place(2, 75);
    play_->OnButtonClick(2);
    EXPECT_EQ(play_->score, 900);
    EXPECT_EQ(play_->combo, 1);
    EXPECT_EQ(GameConfig::CurrentReward, 35);

    play_->OnButtonClick(3);   // nothing in lane 3
    EXPECT_EQ(play_->score, 600);
    EXPECT_EQ(play_->combo, 0);
    EXPECT_EQ(play_->miss, 1);
    EXPECT_EQ(GameConfig::CurrentReward, 35);
    EXPECT_FLOAT_EQ(Health(), 1.95f);
    EXPECT_EQ(play_->txtScore->text, "Combo: 0     Miss: 1     Score: 600");
}

TEST_F(PlayScreen, AWrongPressTakesThreeHundredButNeverBelowZero) {
    Start();
    StartMusic();
    const std::pair<int, int> cases[] = {{300, 0}, {301, 1}, {299, 0}, {1000, 700}, {0, 0}};
    for (const auto& [before, after] : cases) {
        play_->score = before;
        play_->OnButtonClick(0);
        EXPECT_EQ(play_->score, after) << "from " << before;
    }
}

// Records what each announced note was set up as, and the frame it came in (the note objects
// themselves are reused once they leave).
struct Announced {
    struct Entry {
        std::uint64_t frame;
        float time, duration, tailScaleY, boxHeight;
        NoteType type;
        bool tailShown;
    };
    std::vector<Entry> notes;
    const engine::Engine* engine = nullptr;
    void OnNote(NoteItem* note) {
        notes.push_back({engine->time().frameCount(), note->time, note->duration,
                         note->sprite_tail->transform().localScale.y, note->box->size.y, note->type,
                         note->sprite_tail->gameObject().activeSelf()});
    }
};

TEST_F(PlayScreen, TheSpawnerLetsOutOneNoteAFrameAndShapesTheirTails) {
    Start(false, 1);
    Announced announced;
    announced.engine = engine_.get();
    Signals::Get<AddNewNoteSignal>().AddListener(&announced, &Announced::OnNote);
    RunUntil([&] { return announced.notes.size() == 5; });
    Signals::Get<AddNewNoteSignal>().RemoveListener(&announced, &Announced::OnNote);
    const auto& n = announced.notes;
    // The three notes due at 1000 ms on consecutive frames.
    EXPECT_EQ(n[1].frame, n[0].frame + 1);
    EXPECT_EQ(n[2].frame, n[1].frame + 1);
    EXPECT_EQ(n[0].time, 1000);
    EXPECT_EQ(n[2].time, 1000);
    // 65 ms at 2.732 units/ms is 177.6 units, not above 180: a tap.
    EXPECT_EQ(n[3].type, NoteType::SHORT);
    EXPECT_FALSE(n[3].tailShown);
    // 5000 ms would be 13660 units: the tail stops at H, held for H / v ms.
    const float v = play_->song.GetSpeedOnMilisecond(kH);
    EXPECT_EQ(n[4].type, NoteType::LONG);
    EXPECT_TRUE(n[4].tailShown);
    EXPECT_FLOAT_EQ(n[4].tailScaleY, kH / 0.44f);
    EXPECT_FLOAT_EQ(n[4].duration, kH / v);
    EXPECT_FLOAT_EQ(n[4].boxHeight, kH + 110);
    EXPECT_FALSE(play_->noteSpawnMediator->startSpawn) << "the clock stops after the last note";
}

TEST_F(PlayScreen, EachLaneHasALetterAndAnArrowKey) {
    Start();
    StartMusic();
    const std::pair<engine::Key, int> keys[] = {
        {engine::Key::A, 0}, {engine::Key::Left, 0}, {engine::Key::S, 1}, {engine::Key::Down, 1},
        {engine::Key::W, 2}, {engine::Key::Up, 2},   {engine::Key::D, 3}, {engine::Key::Right, 3},
    };
    auto pressed = [&](int lane) {
        const HitboxMediator& h = *play_->listHitbox[static_cast<std::size_t>(lane)];
        return h.imgTrigger->sprite == h.listSpriteTrigger[1];
    };
    int misses = 0;
    for (const auto& [key, lane] : keys) {
        SCOPED_TRACE(lane);
        platform_->PressKey(key, Now());
        Frames(2);
        EXPECT_EQ(play_->miss, ++misses) << "a press of an empty lane";
        for (int other = 0; other < 4; ++other) EXPECT_EQ(pressed(other), other == lane);
        platform_->ReleaseKey(key, Now());
        Frames(2);
        EXPECT_FALSE(pressed(lane));
    }
    // Both keys of a lane going down in one frame make one press.
    platform_->PressKey(engine::Key::S, Now());
    platform_->PressKey(engine::Key::Down, Now());
    Frames(2);
    EXPECT_EQ(play_->miss, misses + 1);
}

// Space ends a song at once as it stands: a testers' shortcut that a player must not have.
TEST_F(PlayScreen, SpaceEndsTheSongOnlyWithTheTestersKeysOn) {
    for (const bool debugKeys : {false, true}) {
        SCOPED_TRACE(debugKeys ? "debugKeys on" : "debugKeys off");
        Start(false, 0, {}, nullptr, gameplay::JudgeAt::Press, -1);   // a trial play, of a song not owned
        state::Settings settings;
        settings.debugKeys = debugKeys;
        OptionsOf(*engine_).Load(settings, settings, {});
        StartMusic();
        platform_->PressKey(engine::Key::Space, Now());
        platform_->ReleaseKey(engine::Key::Space, Now() + 0.05);
        RunFor(0.1);
        EXPECT_EQ(play_->onSumup, debugKeys);
        EXPECT_EQ(play_->result.won, debugKeys);
        EXPECT_EQ(engine::PlayerPrefs::GetInt("Tutorial-Score", 0), debugKeys ? 350 : 0) << "the best score";
        TearDown();
    }
}

// The bottom of the view, where the four lane controls stand side by side.
engine::Vec2 ControlOf(int lane) { return {-288.0f + 192.0f * static_cast<float>(lane), -1366.0f / 2 + 100}; }

TEST_F(PlayScreen, TheLaneControlsPressHoldAndLiftLikeTheKeys) {
    Start();
    RunFor(2);
    // Before the music the controls take no touches.
    platform_->PointerDown(ControlOf(0), Now(), 1);
    platform_->PointerUp(ControlOf(0), Now() + 0.05, 1);
    RunFor(0.2);
    EXPECT_EQ(play_->miss, 0);
    StartMusic();
    Place(1, 0, 300, 1000);
    platform_->PointerDown(ControlOf(1), Now(), 1);
    RunFor(0.3);
    EXPECT_TRUE(play_->clicking[1]);
    EXPECT_NEAR(play_->listTimeClick[1], 0.3, 2 * kFrame) << "a held control holds every frame";
    EXPECT_EQ(play_->listHitbox[1]->imgTrigger->sprite, play_->listHitbox[1]->listSpriteTrigger[1]);
    platform_->PointerUp(ControlOf(1), Now(), 1);
    RunFor(0.05);
    EXPECT_FALSE(play_->clicking[1]);
    EXPECT_EQ(play_->listHitbox[1]->imgTrigger->sprite, play_->listHitbox[1]->listSpriteTrigger[0]);
    EXPECT_EQ(play_->score, 350) << "0.3 s of 1 s: the third row, no score";
    // A second finger on another lane with nothing in it: a wrong press.
    platform_->PointerDown(ControlOf(3), Now(), 2);
    RunFor(0.05);
    EXPECT_EQ(play_->miss, 1);
}

TEST_F(PlayScreen, APressBeforeTheMusicStartsChangesNothing) {
    Start();
    RunFor(2);
    play_->OnButtonClick(0);
    EXPECT_EQ(play_->score, 350);
    EXPECT_EQ(play_->miss, 0);
    EXPECT_EQ(play_->listHitbox[0]->imgTrigger->sprite, play_->listHitbox[0]->listSpriteTrigger[0]) << "no pressed look";
}

struct HoldCase {
    float heldShare;   // of the note's duration
    int scoreChange;
    int comboAfter;    // combo starts at 3
    float healthChange;
    int rewardBesidesCoins;
};

TEST_F(PlayScreen, ALongNoteIsJudgedByTheShareOfItsDurationHeld) {
    Start();
    StartMusic();
    const HoldCase cases[] = {
        {0.75f, 350, 4, 0.2f, 10},  {0.7499f, 200, 3, 0.1f, 5}, {0.5f, 200, 3, 0.1f, 5},
        {0.4999f, 0, 3, -0.02f, 0}, {0.25f, 0, 3, -0.02f, 0},   {0.2499f, -300, 0, -0.05f, 0},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.heldShare);
        play_->score = 1000;
        play_->combo = 3;
        play_->SetHealth(1);
        const int reward = GameConfig::CurrentReward;
        NoteItem* note = Place(0, 0, 300, 1000);
        ASSERT_EQ(note->type, NoteType::LONG);
        play_->OnButtonClick(0);
        EXPECT_EQ(note->status, Status::EATING);
        EXPECT_TRUE(play_->clicking[0]);
        EXPECT_TRUE(play_->listMask[0]->enabled());
        EXPECT_EQ(play_->score, 1000) << "nothing is scored at the press";
        play_->listTimeClick[0] = c.heldShare * 1000 / 1000;   // seconds held of 1000 ms
        play_->OnCancelClickButton(0);
        EXPECT_EQ(play_->score, 1000 + c.scoreChange);
        EXPECT_EQ(play_->combo, c.comboAfter);
        EXPECT_FLOAT_EQ(Health(), 1 + c.healthChange);
        EXPECT_EQ(GameConfig::CurrentReward, reward + 2 * 10 + c.rewardBesidesCoins);
        EXPECT_FALSE(play_->clicking[0]);
        EXPECT_FALSE(play_->listMask[0]->enabled());
        EXPECT_TRUE(play_->listNodeItem[0].empty());
        EXPECT_FALSE(note->gameObject().activeSelf());
    }
}

TEST_F(PlayScreen, TwoLanesHeldAtOnceAreTimedAndJudgedApart) {
    Start();
    StartMusic();
    Place(0, 0, 300, 700);    // held 0.6 s of 0.7: the best row
    Place(3, 0, 300, 2000);   // held 1.2 s of 2.0: the second row
    const double t = Now();
    platform_->PressKey(engine::Key::A, t + 0.01);
    platform_->PressKey(engine::Key::Right, t + 0.21);
    platform_->ReleaseKey(engine::Key::A, t + 0.61);
    platform_->ReleaseKey(engine::Key::Right, t + 1.41);

    RunFor(0.4);
    EXPECT_TRUE(play_->clicking[0]);
    EXPECT_TRUE(play_->clicking[3]);
    EXPECT_NEAR(play_->listTimeClick[0], 0.4, 2 * kFrame);
    EXPECT_NEAR(play_->listTimeClick[3], 0.2, 2 * kFrame);
    EXPECT_EQ(play_->score, 350);

    RunFor(0.3);   // lane 0 let go, lane 3 still held
    EXPECT_FALSE(play_->clicking[0]);
    EXPECT_TRUE(play_->clicking[3]);
    EXPECT_EQ(play_->score, 700);
    EXPECT_EQ(play_->combo, 1);
    EXPECT_NEAR(play_->listTimeClick[3], 0.5, 2 * kFrame);

    RunFor(0.8);
    EXPECT_FALSE(play_->clicking[3]);
    EXPECT_EQ(play_->score, 900);
    EXPECT_EQ(play_->combo, 1);
    EXPECT_EQ(GameConfig::CurrentReward, (10 + 10 + 10) + (10 + 10 + 5));
}

TEST_F(PlayScreen, ALongNotePressedAtTheHitLineIsLetGoWhenItsTailEnds) {
    Start();
    StartMusic();
    // A real, moving note from the lane's spawn point, due at the hit line one travel from now.
    NotePool* pool = play_->noteSpawnMediator->notePool;
    const float v = play_->song.GetSpeedOnMilisecond(kH);
    const float tail = 400;
    const double due = engine_->Extension<engine::SongClock>().Now() + play_->noteSpawnMediator->TravelMs();
    NoteItem* note = pool->SpawnNote(2, true, tail, play_->noteSpawnMediator->listSpawnTransforms[2]->position(), tail / v,
                                     static_cast<float>(due));
    note->Move(play_->song.GetMoveDuration(), [note] { gameplay::ReturnToPool(note->gameObject()); });
    Signals::Get<AddNewNoteSignal>().Dispatch(note);
    // The perfect autoplay presses at the note's time and holds the lane every frame until the
    // note lets it go.
    auto& autoplay = play_->gameObject().AddComponent<Autoplay>();
    autoplay.mode = *AutoplayMode::Parse("perfect");
    autoplay.play = play_;
    RunUntil([&] { return play_->clicking[2]; });
    RunUntil([&] { return !play_->clicking[2]; });
    ASSERT_EQ(Offsets().size(), 1u);
    EXPECT_NEAR(Offsets()[0], 0, 0.01) << "pressed at the line";
    // Let go the moment the tail's end reached the line, however late the frame noticing it:
    // held its whole duration, the best row.
    EXPECT_GE(engine_->Extension<engine::SongClock>().Now(), due + tail / v);
    EXPECT_TRUE(play_->listNodeItem[2].empty());
    EXPECT_EQ(play_->score, 350 + 350);
    EXPECT_EQ(play_->combo, 1);
    EXPECT_EQ(play_->miss, 0);
}

TEST_F(PlayScreen, CountdownShowsThreePicturesAndPlaysFourClips) {
    Start();
    ASSERT_EQ(play_->listSpriteCountdown.size(), 3u);
    ASSERT_EQ(play_->listAudioCountdown.size(), 4u);
    engine::Image& picture = *play_->imgCountdown;
    engine::AudioSource& sound = *play_->thisAudioSource;
    const double enabled = Now();
    RunFor(0.9);
    EXPECT_FALSE(picture.gameObject().activeSelf());
    EXPECT_FALSE(sound.clip);
    // Step t begins at 1 + (3 - t) seconds (each wait ends on the first frame past it): clip t,
    // and picture t for the three that have one, grown from nothing in half a second.
    for (int t = 3; t >= 0; --t) {
        SCOPED_TRACE(t);
        const std::string clip = "Sounds/countdown" + std::to_string(t);
        RunUntil([&] { return sound.clip.name == clip; }, 1.5);
        EXPECT_NEAR(Now() - enabled, 1 + (3 - t), 5 * kFrame);
        EXPECT_TRUE(sound.isPlaying());
        if (t < 3) {
            EXPECT_TRUE(picture.gameObject().activeSelf());
            EXPECT_EQ(picture.sprite, play_->listSpriteCountdown[static_cast<std::size_t>(t)]);
            EXPECT_LT(picture.transform().localScale.x, 0.1f);
            RunFor(0.6);
            EXPECT_FLOAT_EQ(picture.transform().localScale.x, 1);
        } else {
            EXPECT_FALSE(picture.gameObject().activeSelf());
        }
        EXPECT_FALSE(play_->noteSpawnMediator->startSpawn);
    }
    RunUntil([&] { return play_->noteSpawnMediator->startSpawn; }, 1.5);
    EXPECT_NEAR(Now() - enabled, 5, 6 * kFrame) << "the spawner starts 5 s after the screen";
    EXPECT_FALSE(play_->started);
}

struct PauseCase {
    const char* when;
    double pauseAt;   // seconds after the screen was enabled
};

TEST_F(PlayScreen, APauseBeforeTheMusicDelaysItByThePausesLength) {
    const double delay = 0.44144;   // (1366 - 160) / 2.732 / 1000 for a speed of 34
    const PauseCase cases[] = {{"countdown", 2.5}, {"lead-in", 5.2}};
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.when);
        Start();
        const double enabled = Now();
        RunFor(c.pauseAt);
        GameConfig::Pause = true;
        engine_->time().SetTimeScale(0);
        Signals::Get<PauseGamePlaySiganel>().Dispatch();
        RunFor(2);
        EXPECT_FALSE(play_->started);
        GameConfig::Pause = false;
        engine_->time().SetTimeScale(1);
        Signals::Get<ResumeGamePlaySignal>().Dispatch();
        EXPECT_FALSE(play_->started) << "resuming does not start the music early";
        EXPECT_FALSE(play_->musicAudioSource->isPlaying());
        RunUntil([&] { return play_->started; });
        EXPECT_NEAR(Now() - enabled, 5 + delay + 2, 3 * kFrame);
        EXPECT_TRUE(play_->musicAudioSource->isPlaying());
        TearDown();
    }
}

struct LeadCase {
    float leadMs;
    double notes;   // seconds from the countdown's end to the spawner's start
    double music;   // and to the music's
};

TEST_F(PlayScreen, TheAudioCalibrationStartsTheMusicAheadOfTheNotes) {
    const double delay = 0.44144;   // the notes' travel from the spawn to the hit line
    const LeadCase cases[] = {
        {0, 0, delay},
        {200, 0, delay - 0.2},
        {-300, 0, delay + 0.3},
        // More lead than travel: the music starts at the countdown's end, the notes after it.
        {1000, 1.0 - delay, 0},
    };
    for (const LeadCase& c : cases) {
        SCOPED_TRACE(c.leadMs);
        Start(false, 1);   // a chart whose spawner runs for seconds
        gameplay::CalibrationOf(*engine_).musicLeadMs = c.leadMs;
        const double countdownEnd = Now() + 5;   // one second, then four clips
        double notes = -1, music = -1;
        RunUntil([&] {
            if (notes < 0 && play_->noteSpawnMediator->startSpawn) notes = Now();
            if (music < 0 && play_->started) music = Now();
            return notes >= 0 && music >= 0;
        });
        EXPECT_NEAR(notes - countdownEnd, c.notes, 2 * kFrame);
        EXPECT_NEAR(music - countdownEnd, c.music, 2 * kFrame);
        TearDown();
    }
}

TEST_F(PlayScreen, ThePausedMusicGoesOnWhereItStoppedAndAPausedPlayNeverEnds) {
    Start();
    StartMusic();
    RunFor(1);
    GameConfig::Pause = true;
    engine_->time().SetTimeScale(0);
    Signals::Get<PauseGamePlaySiganel>().Dispatch();
    const double at = play_->musicAudioSource->time();
    RunFor(100);   // longer than the song
    EXPECT_FALSE(play_->onSumup);
    EXPECT_DOUBLE_EQ(play_->musicAudioSource->time(), at);
    GameConfig::Pause = false;
    engine_->time().SetTimeScale(1);
    Signals::Get<ResumeGamePlaySignal>().Dispatch();
    RunFor(0.5);
    EXPECT_NEAR(play_->musicAudioSource->time(), at + 0.5, 2 * kFrame);
}

TEST_F(PlayScreen, TheEighthTutorialStepEndsTheTutorialAndANinthStillLightsItsLane) {
    Start(true);
    ASSERT_TRUE(play_->tutorial->activeSelf());
    auto lit = [&](int lane) { return play_->listHitboxTut[static_cast<std::size_t>(lane)]->color.a == 1.0f; };
    auto pointer = [&](int lane) { return play_->listBtnTut[static_cast<std::size_t>(lane)]->activeSelf(); };
    auto step = [](int lane) { Signals::Get<ShowTutorialSignal>().Dispatch(lane); };
    for (int i = 0; i < 7; ++i) {
        step(i % 4);
        RunFor(0.6);
    }
    EXPECT_EQ(play_->numOfShowedTutorial, 7);
    EXPECT_TRUE(play_->tutorial->activeSelf());

    step(3);   // the eighth
    const double eighth = Now();
    RunFor(0.2);
    step(0);   // the ninth, while the tutorial is closing
    RunFor(0.05);
    EXPECT_EQ(play_->numOfShowedTutorial, 9);
    EXPECT_TRUE(lit(3) && lit(0) && pointer(3) && pointer(0));
    EXPECT_TRUE(play_->listHitboxTut[0]->raycastTarget);

    RunFor(eighth + 0.5 - Now() - kFrame);   // just before the eighth step's half second
    EXPECT_TRUE(play_->tutorial->activeSelf());
    RunFor(2 * kFrame);
    EXPECT_FALSE(play_->tutorial->activeSelf()) << "gone with the eighth lane";
    EXPECT_FALSE(lit(3));
    EXPECT_FALSE(pointer(3));
    EXPECT_TRUE(lit(0)) << "the ninth lane keeps its own half second";
    RunFor(0.25);
    EXPECT_FALSE(lit(0));
    EXPECT_FALSE(play_->listHitboxTut[0]->raycastTarget);
    EXPECT_FLOAT_EQ(play_->listHitboxTut[0]->color.a, 1.0f / 255.0f);

    step(1);   // the tutorial no longer listens
    EXPECT_EQ(play_->numOfShowedTutorial, 9);
    EXPECT_FALSE(lit(1));
}

TEST_F(PlayScreen, OpponentNotesPlayTheOpponentAndNeverCountAsThePlayersMisses) {
    Start();
    StartMusic();
    NotePool* pool = play_->noteSpawnMediator->notePool;
    const float v = play_->song.GetSpeedOnMilisecond(kH);
    for (float tail : {0.0f, 500.0f}) {
        NoteItem* note = pool->SpawnNote(1, false, tail, play_->noteSpawnMediator->listSpawnTransforms[1]->position(), tail / v, 0);
        note->Move(play_->song.GetMoveDuration(), [note] { gameplay::ReturnToPool(note->gameObject()); });
        EXPECT_FLOAT_EQ(note->sprite_arrow->color.a, 0) << "invisible";
    }
    RunFor(3);
    EXPECT_EQ(play_->miss, 0);
    EXPECT_EQ(play_->combo, 0);
    EXPECT_FLOAT_EQ(Health(), 2);
    EXPECT_EQ(play_->score, 350);
    EXPECT_FALSE(play_->listMask[1]->enabled()) << "the long note's mask is off once its tail has passed";
}

// ---------------------------------------------------------------------------------------------
// Timing: presses judged at their own moment on the song clock

struct DensePlay {
    std::vector<float> offsets;
    std::array<int, 4> grades{};
    int score = 0, miss = 0;
};

class PlayTiming : public PlayScreen {
protected:
    // The dense chart played through to its last player note by `autoplay`.
    DensePlay PlayDense(double frameMs, double jitterMs, const char* autoplay, gameplay::JudgeAt judgeAt = gameplay::JudgeAt::Press) {
        Start(false, 2, {.frameLength = frameMs / 1000, .jitter = jitterMs / 1000, .seed = 7}, autoplay, judgeAt);
        RunUntil([&] { return AllJudged(); }, 30);
        return {Offsets(), play_->result.grades, play_->score, play_->miss};
    }
    bool AllJudged() const {
        if (!play_->started || play_->noteSpawnMediator->startSpawn) return false;
        for (std::size_t lane = 0; lane < 4; ++lane)
            if (!play_->listNodeItem[lane].empty() || play_->clicking[lane]) return false;
        return true;
    }
    float Speed() const { return play_->song.GetSpeedOnMilisecond(kH); }
    // The platform time at which the song clock will read `ms` (headless: the music's own time).
    double PlatformTimeOf(double ms) const {
        return Now() + (ms - (play_->MusicStartMs() + play_->musicAudioSource->time() * 1000)) / 1000;
    }
};

// The grades are limits in time at the chart's own speed: a player's faster or slower scroll
// moves the notes, never the limits. Presses at fixed offsets inside each grade's band (as
// shares of the limits the chart's speed gives) grade alike at every scroll speed.
TEST_F(PlayTiming, AScrollSpeedChangesNoGradeOfPressesAtFixedOffsets) {
    Start(false, 2);
    const std::array<float, 3> limits = play_->details.gradeLimitsMs;
    TearDown();
    struct Band {
        float share;   // of the limit below
        int limit;     // -1: none (0 ms)
        int grade;
    };
    // Beyond the last limit a press of this dense chart may reach a neighbour instead, and
    // whether it does turns on the fixed steps that notice a note leaving: not a grade's limit.
    const Band bands[] = {{0, -1, 0},   {0.5f, 0, 0},  {-0.5f, 0, 0}, {1.5f, 0, 1}, {-1.5f, 0, 1},
                          {0.9f, 1, 1}, {-0.9f, 1, 1}, {1.2f, 1, 2},  {-1.2f, 1, 2}, {0.95f, 2, 2}, {-0.95f, 2, 2}};
    for (const Band& band : bands) {
        const float offset = band.limit < 0 ? 0 : band.share * limits[static_cast<std::size_t>(band.limit)];
        const std::string autoplay = "offset:" + std::to_string(static_cast<int>(std::lround(offset)));
        std::optional<std::array<int, 4>> atChartSpeed;
        for (const double speed : {1.0, 0.5, 1.5, 2.5}) {
            SCOPED_TRACE(autoplay + " at x" + std::to_string(speed));
            state::Settings settings;
            settings.scrollSpeed = speed;
            Start(false, 2, {}, autoplay.c_str(), gameplay::JudgeAt::Press, 1, 0, &settings);
            EXPECT_FLOAT_EQ(play_->ScrollFactor(), static_cast<float>(speed));
            RunUntil([&] { return AllJudged(); }, 60);
            const std::array<int, 4> grades = play_->result.grades;
            EXPECT_EQ(grades[static_cast<std::size_t>(band.grade)], play_->song.mustClickNote) << "every press in its band";
            for (std::size_t g = 0; g < limits.size(); ++g) EXPECT_FLOAT_EQ(play_->details.gradeLimitsMs[g], limits[g]);
            if (!atChartSpeed) atChartSpeed = grades;
            EXPECT_EQ(grades, *atChartSpeed);
            TearDown();
        }
    }
}

// Downscroll mirrors the lanes: the targets at the top, the notes rising to them, and the same
// play press for press.
TEST_F(PlayTiming, DownscrollPlaysAChartToTheSameResultAsUpscroll) {
    std::optional<DensePlay> upscroll;
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "downscroll" : "upscroll");
        state::Settings settings;
        settings.downscroll = down;
        Start(false, 2, {.frameLength = 1.0 / 60, .jitter = 0.004, .seed = 7}, "random:9", gameplay::JudgeAt::Press, 1, 0, &settings);
        const float targetY = engine_->FindObject("Hitbox_left")->transform.position().y;
        EXPECT_EQ(targetY > 0, down) << "the targets at the top in downscroll";
        RunUntil([&] { return play_->started && !play_->listNodeItem[0].empty(); }, 30);
        const NoteItem* note = play_->listNodeItem[0].front();
        const float before = note->transform().position().y;
        Frames(2);
        EXPECT_EQ(note->transform().position().y > before, down) << "rising in downscroll, falling otherwise";
        RunUntil([&] { return AllJudged(); }, 60);
        const DensePlay result{Offsets(), play_->result.grades, play_->score, play_->miss};
        EXPECT_GT(result.grades[0], 0);
        if (upscroll) {
            EXPECT_EQ(result.grades, upscroll->grades);
            EXPECT_EQ(result.score, upscroll->score);
            EXPECT_EQ(result.miss, upscroll->miss);
            EXPECT_EQ(result.offsets, upscroll->offsets);
        }
        upscroll = result;
        TearDown();
    }
}

TEST_F(PlayTiming, EveryPressIsJudgedAtItsOwnMomentWhateverTheFrameLength) {
    struct Offset {
        const char* mode;
        float ms;
    };
    for (const Offset offset : {Offset{"offset:10", 10}, Offset{"offset:-20", -20}, Offset{"offset:35", 35}}) {
        int referenceScore = -1;
        for (const double frameMs : {1.0, 8.3, 16.7, 33.3, 50.0}) {
            for (const double jitterMs : {0.0, 0.3 * frameMs}) {
                SCOPED_TRACE(std::string(offset.mode) + " at " + std::to_string(frameMs) + " ms +- " + std::to_string(jitterMs));
                const DensePlay run = PlayDense(frameMs, jitterMs, offset.mode);
                const int grade = PlaySceneMediator::Grade(Speed() * std::fabs(offset.ms));
                ASSERT_EQ(run.offsets.size(), static_cast<std::size_t>(kDensePlayerNotes));
                for (std::size_t i = 0; i < run.offsets.size(); ++i)
                    ASSERT_NEAR(run.offsets[i], offset.ms, 1.0) << "press " << i;
                EXPECT_EQ(run.grades[static_cast<std::size_t>(grade)], kDensePlayerNotes) << "grade " << grade << " for all";
                EXPECT_EQ(run.miss, 0);
                if (referenceScore < 0) referenceScore = run.score;
                EXPECT_EQ(run.score, referenceScore) << "the same play at every frame length";
                TearDown();
            }
        }
    }
}

TEST_F(PlayTiming, TheFrameRuleJudgesWhereTheHandlingFrameFindsTheNote) {
    // Frames of 50 +- 15 ms meet the presses at every phase.
    const DensePlay run = PlayDense(50, 15, "offset:10", gameplay::JudgeAt::Frame);
    ASSERT_FALSE(run.offsets.empty());
    const auto [low, high] = std::minmax_element(run.offsets.begin(), run.offsets.end());
    EXPECT_GT(*high - *low, 20) << "offsets spread over the frame that noticed each press";
}

TEST_F(PlayTiming, AHoldCountsFromThePresssMomentToTheLiftsAtEveryFrameLength) {
    struct HoldCase {
        double releaseEarlyMs;
        int scoreChange;   // from the hold's judgement, on top of nothing at the press
        int combo;
    };
    // 300 ms held whole: the best row. Let go 100 ms early, 200 of 300 is at least half: the
    // second row (+200, combo unchanged).
    const HoldCase cases[] = {{0, 350, 1}, {100, 200, 0}};
    for (const HoldCase& c : cases) {
        for (const double frameMs : {1.0, 16.7, 50.0}) {
            SCOPED_TRACE(std::to_string(c.releaseEarlyMs) + " ms early at " + std::to_string(frameMs) + " ms frames");
            Start(false, 3, {.frameLength = frameMs / 1000});
            StartMusic();
            RunUntil([&] { return !play_->listNodeItem[1].empty(); });
            const NoteItem& note = *play_->listNodeItem[1].front();
            ASSERT_EQ(note.type, NoteType::LONG);
            ASSERT_NEAR(note.duration, 300, 0.1);
            platform_->PressKey(engine::Key::S, PlatformTimeOf(note.time));
            platform_->ReleaseKey(engine::Key::S, PlatformTimeOf(note.time + note.duration - c.releaseEarlyMs));
            RunUntil([&] { return play_->listNodeItem[1].empty(); });
            EXPECT_EQ(play_->score, 350 + c.scoreChange);
            EXPECT_EQ(play_->combo, c.combo);
            EXPECT_EQ(play_->miss, 0);
            TearDown();
        }
    }
}

TEST_F(PlayTiming, EachKeyEventOfAFrameIsHandledEvenATapInsideOneFrame) {
    for (const gameplay::JudgeAt rule : {gameplay::JudgeAt::Press, gameplay::JudgeAt::Frame}) {
        Start(false, 0, {.frameLength = 0.05}, nullptr, rule);
        StartMusic();
        // Two taps of an empty lane inside one frame: two wrong presses; the frame rule sees one.
        const double t = Now() + 0.005;
        platform_->PressKey(engine::Key::A, t);
        platform_->ReleaseKey(engine::Key::A, t + 0.01);
        platform_->PressKey(engine::Key::Left, t + 0.02);
        platform_->ReleaseKey(engine::Key::Left, t + 0.03);
        Frames(2);
        EXPECT_EQ(play_->miss, rule == gameplay::JudgeAt::Press ? 2 : 1);
        EXPECT_FALSE(play_->listHitbox[0]->imgTrigger->sprite == play_->listHitbox[0]->listSpriteTrigger[1]) << "let go";
        TearDown();
    }
}

// ---------------------------------------------------------------------------------------------
// A chart that cannot be played

struct UnplayableCase {
    const char* story;
    int difficulty;   // of week 1's song: easy is refused by the reader, normal has speed 0
    int mode;
    bool tutorial;
    const char* reason;
    const char* goesBackTo;
};

TEST_F(PlayScreen, AChartThatCannotBePlayedSaysWhyAndGoesBackToTheScreenBefore) {
    const UnplayableCase cases[] = {
        {"freeplay, unreadable", 0, 1, false, "cannot read chart \"Music/First Light/easy\"", "FreeplayScene"},
        {"story, speed 0", 1, 0, false, "chart \"Music/First Light/normal\" has no usable speed", "StoryModeScene"},
        {"trial, unreadable", 0, -1, false, "cannot read chart", "FreeplayScene"},
        {"tutorial, speed 0", 1, 1, true, "no usable speed", "SelectModeScene"},
    };
    for (const UnplayableCase& c : cases) {
        SCOPED_TRACE(c.story);
        Start(c.tutorial, c.difficulty, {}, nullptr, gameplay::JudgeAt::Press, c.mode, 1);
        for (const char* screen : {"FreeplayScene", "StoryModeScene", "SelectModeScene"})
            engine_->scenes().RegisterScene(screen, [](engine::Engine& e) { e.CreateObject("StandIn"); });
        EXPECT_NE(play_->chartError.find(c.reason), std::string::npos) << play_->chartError;
        Frames(2);
        ASSERT_TRUE(play_->txtNotice->gameObject().activeInHierarchy()) << "the reason is on screen";
        EXPECT_NE(play_->txtNotice->text.find("cannot be played"), std::string::npos) << play_->txtNotice->text;
        EXPECT_NE(play_->txtNotice->text.find(c.reason), std::string::npos) << play_->txtNotice->text;

        RunFor(PlaySceneMediator::kNoticeSeconds - 0.1);
        EXPECT_EQ(engine_->scenes().ActiveSceneName(), "PlayScene") << "long enough to read";
        EXPECT_FALSE(play_->noteSpawnMediator->startSpawn);
        EXPECT_FALSE(play_->started);
        RunUntil([&] { return engine_->scenes().ActiveSceneName() == c.goesBackTo; }, 5);
        TearDown();
    }
}

TEST_F(PlayTiming, ResizingTheWindowMidPlayKeepsOneHeightForThePlay) {
    Start(false, 2, {}, "offset:0");
    StartMusic();
    RunFor(1);
    platform_->SetScreenSize(720, 1600);
    RunUntil([&] { return AllJudged(); }, 30);
    const std::vector<float> offsets = Offsets();
    ASSERT_EQ(offsets.size(), static_cast<std::size_t>(kDensePlayerNotes));
    for (std::size_t i = 0; i < offsets.size(); ++i) EXPECT_NEAR(offsets[i], 0, 1.0) << "press " << i;
    EXPECT_EQ(play_->miss, 0) << "no opponent note is taken for a missed player note";
}

// ---------------------------------------------------------------------------------------------
// Scoring, poses and labels, seen from outside the play controller

struct ShortGradeCase {
    float above;   // the note's distance above the hit line at the press
    int grade;
    int scoreChange;   // from 1000
    int comboAfter;    // from 3
    float healthChange;   // from 1
    int rewardChange;     // coins per note (10) included
};

TEST_F(PlayScreen, EachGradeOfATapMovesScoreComboHealthAndCoinsByItsRow) {
    Start();
    StartMusic();
    const ShortGradeCase cases[] = {
        {0, 0, 350, 4, 0.2f, 20},
        {75, 1, 200, 3, 0.1f, 15},
        {125, 2, 0, 3, -0.02f, 10},
        {-200, 3, -300, 0, -0.05f, 10},
    };
    for (const ShortGradeCase& c : cases) {
        SCOPED_TRACE(c.grade);
        play_->score = 1000;
        play_->combo = 3;
        play_->SetHealth(1);
        const int reward = GameConfig::CurrentReward;
        const int misses = play_->miss;
        Place(0, c.above);
        play_->OnButtonClick(0);
        play_->OnCancelClickButton(0);
        EXPECT_EQ(play_->score, 1000 + c.scoreChange);
        EXPECT_EQ(play_->combo, c.comboAfter);
        EXPECT_FLOAT_EQ(Health(), 1 + c.healthChange);
        EXPECT_EQ(GameConfig::CurrentReward, reward + c.rewardChange);
        EXPECT_EQ(play_->miss, misses) << "a hit of any grade is no miss";
        EXPECT_EQ(play_->txtScore->text, "Combo: " + std::to_string(c.comboAfter) + "     Miss: " +
                                             std::to_string(misses) + "     Score: " + std::to_string(1000 + c.scoreChange));
    }
}

// The "direct" value of the player's and the opponent's figure.
int Pose(PlaySceneMediator& play, AnimatorIndex who) {
    return play.characterMediator->listAnimator[static_cast<std::size_t>(who)]->GetInteger("direct");
}

TEST_F(PlayScreen, ThePlayerSingsAHitAndShowsAMissForHalfASecond) {
    Start();
    StartMusic();
    const auto player = AnimatorIndex::PLAYER;
    ASSERT_EQ(Pose(*play_, player), 0);

    struct Step {
        const char* what;
        std::function<void()> act;
        int pose;
    };
    const Step steps[] = {
        {"a hit on lane 2", [&] { Place(2, 0); play_->OnButtonClick(2); }, 3},
        {"a wrong press", [&] { play_->OnButtonClick(1); }, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const double at = Now();
        EXPECT_EQ(Pose(*play_, player), step.pose);
        RunFor(0.5 - 2 * kFrame);
        EXPECT_EQ(Pose(*play_, player), step.pose);
        RunFor(at + 0.5 + 2 * kFrame - Now());
        EXPECT_EQ(Pose(*play_, player), 0) << "back to idle 0.5 s later";
    }

    // A press cancels the reset still pending from the one before; a miss does not.
    play_->OnButtonClick(0);   // wrong: the miss pose, its reset due in 0.5 s
    RunFor(0.3);
    Place(3, 0);
    play_->OnButtonClick(3);   // a hit 0.3 s later: the pending reset is cancelled
    RunFor(0.3);
    EXPECT_EQ(Pose(*play_, player), 4) << "past the wrong press's half second, within the hit's";
    RunFor(0.3);
    EXPECT_EQ(Pose(*play_, player), 0);

    // A wrong press, then a note missed a moment later: the wrong press's reset still fires at
    // its own time, not half a second after the miss.
    NotePool* pool = play_->noteSpawnMediator->notePool;
    NoteItem* note = pool->SpawnNote(1, true, 0, play_->noteSpawnMediator->listSpawnTransforms[1]->position(), 0, 0);
    note->Move(play_->song.GetMoveDuration(), [note] { gameplay::ReturnToPool(note->gameObject()); });
    Signals::Get<AddNewNoteSignal>().Dispatch(note);
    const int misses = play_->miss;
    // It leaves the hit area 250 below the line; 0.3 s before that it is 820 units higher.
    const float v = play_->song.GetSpeedOnMilisecond(kH);
    RunUntil([&] { return note->transform().localPosition.y <= kHitLine - 250 + 300 * v; });
    play_->OnButtonClick(0);
    const double wrongPress = Now();
    RunUntil([&] { return play_->miss == misses + 2; });
    const double missed = Now();
    ASSERT_GT(missed - wrongPress, 0.2);
    ASSERT_LT(missed - wrongPress, 0.4);
    EXPECT_EQ(Pose(*play_, player), 5);
    RunFor(wrongPress + 0.5 + 2 * kFrame - Now());
    EXPECT_EQ(Pose(*play_, player), 0) << "the wrong press's reset, though the miss was under 0.5 s ago";
}

TEST_F(PlayScreen, TheOpponentSingsATapForHalfASecondAndAHoldUntilItsTailHasPassed) {
    Start();
    StartMusic();
    const auto opponent = AnimatorIndex::OPPONENT;
    NotePool* pool = play_->noteSpawnMediator->notePool;
    const float v = play_->song.GetSpeedOnMilisecond(kH);
    auto spawn = [&](int lane, float tail) {
        NoteItem* note = pool->SpawnNote(lane, false, tail, play_->noteSpawnMediator->listSpawnTransforms[lane]->position(),
                                         tail / v, 0);
        note->Move(play_->song.GetMoveDuration(), [note] { gameplay::ReturnToPool(note->gameObject()); });
        return note;
    };

    spawn(2, 0);
    RunUntil([&] { return Pose(*play_, opponent) == 3; });
    const double sang = Now();
    // Half a second of game time from the fixed step in which the note reached its height,
    // which can lie up to a fixed step and a frame before the frame that shows the pose.
    const double early = 0.02 + kFrame;
    RunFor(0.5 - early - kFrame);
    EXPECT_EQ(Pose(*play_, opponent), 3);
    RunUntil([&] { return Pose(*play_, opponent) == 0; }, early + 2 * kFrame);
    EXPECT_NEAR(Now() - sang, 0.5, early);

    NoteItem* held = spawn(0, 600);
    RunUntil([&] { return Pose(*play_, opponent) == 1; });
    const double started = Now();
    RunUntil([&] { return !held->gameObject().activeSelf(); });
    EXPECT_EQ(Pose(*play_, opponent), 0) << "idle at once when the tail has passed";
    // From its play height (20 above the line) until its box, 100 above the tail's end, has
    // left the hold area that starts 100 above the line.
    EXPECT_NEAR(Now() - started, (600 + 20) / v / 1000, 3 * kFrame) << "it sang the whole hold";
    EXPECT_EQ(Pose(*play_, AnimatorIndex::PLAYER), 0) << "the player's figure is not the opponent's";
}

TEST_F(PlayScreen, AJudgementLabelPopsUpFadesAndGoesBackToItsPoolAfterOneAndAHalfSeconds) {
    Start();
    StartMusic();
    const HitboxMediator& target = *play_->listHitbox[1];
    EXPECT_FLOAT_EQ(target.imgHitbox->color.a, 1.0f / 255.0f) << "the idle target's highlight";
    Place(1, 0);
    const std::size_t waiting = play_->poolEatEffect->CountInactive();
    play_->OnButtonClick(1);
    const double hit = Now();
    EXPECT_FLOAT_EQ(target.imgHitbox->color.a, 1.0f) << "pressed";
    ASSERT_EQ(play_->poolEatEffect->CountInactive(), waiting - 1) << "one label taken";
    EatEffect* label = nullptr;
    for (EatEffect* e : play_->poolEatEffect->gameObject().GetComponentsInChildren<EatEffect>())
        if (e->gameObject().activeSelf()) label = e;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->img->sprite, label->listEffect[0]);
    play_->OnCancelClickButton(1);
    EXPECT_FLOAT_EQ(target.imgHitbox->color.a, 1.0f / 255.0f) << "let go";

    struct Moment {
        double at;
        float alpha;
    };
    for (const Moment m : {Moment{0.5, 1.0f}, Moment{1.1, 0.0f}}) {
        RunFor(hit + m.at - Now());
        EXPECT_FLOAT_EQ(label->group->alpha, m.alpha) << m.at << " s after the hit";
        EXPECT_TRUE(label->gameObject().activeSelf());
    }
    RunUntil([&] { return !label->gameObject().activeSelf(); }, 1);
    EXPECT_GE(Now() - hit, 1.45);
    EXPECT_LE(Now() - hit, 1.55);
    EXPECT_EQ(play_->poolEatEffect->CountInactive(), waiting) << "back in its pool";
}

struct OffsetCase {
    int week, song;
    float offsetMs;
};

TEST_F(PlayScreen, SomeSongsStartTheSpawnClockBelowZeroAndSoTheirNotesLater) {
    // The same chart's first note (at 1000 ms), timed from the spawner's start, with the
    // selection of each listed song.
    auto firstNoteAfter = [&](int week, int song) {
        Start(false, 1);
        GameConfig::SelectingWeek = week;   // read when the spawner starts
        GameConfig::SelectingSong = song;
        RunUntil([&] { return play_->noteSpawnMediator->startSpawn; });
        const double start = Now();
        RunUntil([&] {
            for (const auto& lane : play_->listNodeItem)
                if (!lane.empty()) return true;
            return false;
        });
        const double seconds = Now() - start;
        TearDown();
        return seconds;
    };
    const double plain = firstNoteAfter(0, 0);
    const OffsetCase cases[] = {
        {3, 0, -1300}, {3, 2, -950}, {4, 0, -500}, {5, 1, -150}, {5, 2, -150}, {3, 1, 0}, {5, 0, 0}, {9, 3, 0},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.week) + " " + std::to_string(c.song));
        EXPECT_FLOAT_EQ(NoteSpawnMediator::StartOffset(c.week, c.song), c.offsetMs);
        EXPECT_NEAR(firstNoteAfter(c.week, c.song) - plain, -c.offsetMs / 1000, 1.5 * kFrame);
    }
}

}  // namespace
