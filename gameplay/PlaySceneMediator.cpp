/*
 * Runs one play from loading to its result. Waking loads chart, music and figures; enabling resets
 * the figures and starts a countdown, after which the song clock decides when notes and music
 * begin. Each frame turns key input into presses, holds and lifts stamped in song time, and judges
 * them against the front note of the lane's queue. The queues are filled and emptied through
 * signals from the spawner and the notes. Hits and misses change score, combo and health, and the
 * first stop, by music end or empty health, freezes the result and passes it to EndOfPlay.
 */
#include "gameplay/PlaySceneMediator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <spdlog/spdlog.h>

#include "ads/IronSourceManager.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/Physics.h"
#include "engine/Pool.h"
#include "engine/SongClock.h"
#include "engine/UI.h"
#include "gameplay/CharacterMediator.h"
#include "gameplay/EatEffect.h"
#include "gameplay/EndOfPlay.h"
#include "gameplay/HitboxMediator.h"
#include "gameplay/NoteItem.h"
#include "gameplay/NoteSpawnMediator.h"
#include "gameplay/PlayServices.h"
#include "gameplay/SongChoice.h"
#include "gameplay/SongReader.h"
#include "menus/Loader.h"
#include "menus/Screens.h"
#include "state/GameConfig.h"
#include "state/Options.h"
#include "state/Signals.h"
#include "state/Utils.h"

namespace {

constexpr int kStartScore = 350;
constexpr float kStartHealth = 2;
constexpr float kResetSeconds = 0.5f;
constexpr float kTutorialStepSeconds = 0.5f;
constexpr int kTutorialSteps = 8;
// The highlights stay in place but invisible between steps.
constexpr engine::Color kUnlit{1, 1, 1, 1.0f / 255.0f};

// Whether any key or button bound to the lane reads so (GetKeyDown, GetKeyUp or GetKey).
template <class Read> bool AnyBound(const LaneBindings& bindings, int lane, Read read) {
    // Slots left unbound hold Key::None and are skipped, so a lane with no bindings reads as not
    // pressed.
    for (engine::Key key : bindings.slots[static_cast<std::size_t>(lane)])
        if (key != engine::Key::None && read(key)) return true;
    return false;
}

// One row of a judgement table: what a hit of that quality does.
struct Outcome {
    int score;            // added; kLoseScore for the score loss
    int combo;            // +1, 0 unchanged, kResetCombo
    float health;
    int reward;           // besides the coins per note
};
// Both are markers, not amounts: a row holding -1 branches to LoseScore or sets the combo to 0, so
// the table cannot express taking away a single point or a single combo step.
constexpr int kLoseScore = -1;
constexpr int kResetCombo = -1;
// Short notes by grade; long notes by the share of their duration held (same four rows).
constexpr Outcome kOutcomes[4] = {
    {350, 1, 0.2f, 10},
    {200, 0, 0.1f, 5},
    {0, 0, -0.02f, 0},
    {kLoseScore, kResetCombo, -0.05f, 0},
};

// Sixteen characters hold any 32-bit int, the longest being the 11 of -2147483648, so the
// conversion cannot run out of room.
void AppendNumber(std::string& out, int value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// A note that is not in the lane is ignored, which OnStartEatNotMustClick relies on: the
// opponent's notes were never queued. Erasing keeps the order of the rest, so the front stays the
// oldest note.
void Remove(std::vector<NoteItem*>& lane, NoteItem* note) {
    const auto found = std::find(lane.begin(), lane.end(), note);
    if (found != lane.end()) lane.erase(found);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

void PlaySceneMediator::Awake() { LoadData(); }

void PlaySceneMediator::LoadData() {
    // Read once and kept, because the spawner, the grades and the clock's start times must all use
    // the same height; a different value in one of them would shift the hit line against the
    // notes.
    screenHeight_ = Utils::GetScreeHeight(engine());
    engine::Resources& resources = play::ResourcesOf(engine());
    const auto week = static_cast<std::size_t>(GameConfig::SelectingWeek);
    const auto index = static_cast<std::size_t>(GameConfig::SelectingSong);
    const auto difficulty = static_cast<std::size_t>(GameConfig::SelectingDifficult);

    // A player's own song brings its chart and music as files; the figures are the catalogue's.
    const play::PlayerSongChoice* own = play::PlayerSongOf(engine());
    songName = own ? own->title : GameConfig::ListSong.at(week).at(index);

    const std::string chart = GameConfig::ChartResource(songName, GameConfig::ListMode.at(difficulty));
    // Emptied first, so a failed read leaves a song without notes and a filled chartError.
    // OnEnable looks at chartError to choose between the countdown and the way back.
    song = Song{};
    chartError.clear();
    if (SongReadResult read = own ? LoadChartFile(own->chartFile, own->chartFile.string()) : LoadChart(resources, chart)) {
        song = std::move(*read.song);
    } else {
        chartError = read.reason;
        spdlog::error("{}", chartError);
    }
    if (noteSpawnMediator) {
        noteSpawnMediator->screenHeight = screenHeight_;
        noteSpawnMediator->SetData(song);
    }

    if (musicAudioSource)
        musicAudioSource->clip = own ? resources.LoadAudioFile(own->musicFile)
                                     : resources.LoadAudioClip(GameConfig::MusicClipResource(songName));

    const std::string& key = own ? GameConfig::ListCharacterCanvasName.at(1).at(0)
                                 : GameConfig::ListCharacterCanvasName.at(week).at(index);
    if (engine::GameObject* figures =
            resources.Instantiate(GameConfig::CharacterTemplateResource(key), characterMediatorHolder.Get()))
        characterMediator = figures->GetComponent<CharacterMediator>();

    if (sldHandle) sldHandle->sprite = Utils::LoadIcon(resources, GameConfig::HealthIconName(key));

    playTime = static_cast<float>(engine().time().realtimeSinceStartup());
    coinPerNote = GameConfig::ListCoinPerNot.at(difficulty);
    // The line's labels take 30 characters and three ints at most 33 more, so 96 covers the
    // longest line without growing.
    scoreLine_.reserve(96);
    details = {};
    // Turns Grade's limits of 50, 100 and 150 units into milliseconds at this chart's speed: at 2
    // units per ms they become 25, 50 and 75 ms. The check keeps the empty song of a failed read
    // from dividing by zero.
    if (const float unitsPerMs = song.GetSpeedOnMilisecond(screenHeight_); unitsPerMs > 0 && std::isfinite(unitsPerMs))
        details.gradeLimitsMs = {50 / unitsPerMs, 100 / unitsPerMs, 150 / unitsPerMs};
    if (musicAudioSource && musicAudioSource->clip) details.lengthMs = static_cast<float>(musicAudioSource->clip.length * 1000);
    details.presses.reserve(static_cast<std::size_t>(song.mustClickNote));
}

// ---------------------------------------------------------------------------------------------
// Enable and disable

void PlaySceneMediator::OnEnable() {
    engine().time().SetTargetFrameRate(60);
    // No banner over the lanes and the score line, also when an ad closes during the play.
    engine().Extension<BrambleSDK::Advertising::AdServices>().SetBannerWanted(false);
    if (screenControls) screenControls->blocksRaycasts = false;
    thisAudioSource = GetComponent<engine::AudioSource>();
    for (int i = 0; i < 4; ++i) {
        listNodeItem.emplace_back().reserve(64);
        listTimeClick.push_back(0);
        clicking.push_back(false);
    }
    score = kStartScore;
    combo = 0;
    miss = 0;
    resetMyAniCoroutine = {};
    resetOpAniCoroutine = {};
    if (sldScore) sldScore->SetValue(kStartHealth);
    RefreshScoreLine();
    started = false;
    GameConfig::Pause = false;
    clockStarted_ = notesStarted_ = false;
    heldUntilMs_ = {};
    laneKeysDown_ = {};
    AddListeners();
    if (GameConfig::ShowTutorial()) {
        if (tutorial) tutorial->SetActive(true);
        Signals::Get<ShowTutorialSignal>().AddListener(this, &PlaySceneMediator::ShowTutorial);
        tutorialListening_ = true;
    }
    // A chart that cannot be played would count down into a play that never starts.
    StartCoroutine(chartError.empty() ? Countdown(3) : LeaveUnplayable());
}

void PlaySceneMediator::OnDisable() {
    engine().time().SetTargetFrameRate(30);
    // Only a play that got through its countdown has started the clock, so leaving earlier does
    // not stop it.
    if (clockStarted_) engine().Extension<engine::SongClock>().Stop();
    clockStarted_ = false;
    engine().Extension<BrambleSDK::Advertising::AdServices>().SetBannerWanted(true);
    RemoveListeners();
    // OffTutorial may have taken the listener away already; the flag tells whether there is still
    // one to remove.
    if (tutorialListening_) {
        Signals::Get<ShowTutorialSignal>().RemoveListener(this, &PlaySceneMediator::ShowTutorial);
        tutorialListening_ = false;
    }
}

// Must stay the mirror of RemoveListeners: a handler added here alone would still be called after
// the screen is disabled.
void PlaySceneMediator::AddListeners() {
    Signals::Get<AddNewNoteSignal>().AddListener(this, &PlaySceneMediator::OnAddNewNote);
    // A held note whose tail has passed ends its hold through the same handler as a released key,
    // so both ways of ending a hold are scored alike.
    Signals::Get<EatLongNoteSignal>().AddListener(this, &PlaySceneMediator::OnCancelClickButton);
    Signals::Get<MissSignal>().AddListener(this, &PlaySceneMediator::OnMissNote);
    Signals::Get<StartEatNotMustNoteSignal>().AddListener(this, &PlaySceneMediator::OnStartEatNotMustClick);
    Signals::Get<FinishEatNotMustNoteSignal>().AddListener(this, &PlaySceneMediator::OnFinishEatNotMustClick);
    Signals::Get<PauseGamePlaySiganel>().AddListener(this, &PlaySceneMediator::OnPause);
    Signals::Get<ResumeGamePlaySignal>().AddListener(this, &PlaySceneMediator::OnResume);
}

void PlaySceneMediator::RemoveListeners() {
    Signals::Get<AddNewNoteSignal>().RemoveListener(this, &PlaySceneMediator::OnAddNewNote);
    Signals::Get<EatLongNoteSignal>().RemoveListener(this, &PlaySceneMediator::OnCancelClickButton);
    Signals::Get<MissSignal>().RemoveListener(this, &PlaySceneMediator::OnMissNote);
    Signals::Get<StartEatNotMustNoteSignal>().RemoveListener(this, &PlaySceneMediator::OnStartEatNotMustClick);
    Signals::Get<FinishEatNotMustNoteSignal>().RemoveListener(this, &PlaySceneMediator::OnFinishEatNotMustClick);
    Signals::Get<PauseGamePlaySiganel>().RemoveListener(this, &PlaySceneMediator::OnPause);
    Signals::Get<ResumeGamePlaySignal>().RemoveListener(this, &PlaySceneMediator::OnResume);
}

SongReadResult PlaySceneMediator::LoadChart(engine::Resources& resources, const std::string& chart) {
    // Locating the file first lets the notice tell a missing chart from one that exists but cannot
    // be read.
    const auto file = resources.Locate(chart, ".json");
    if (!file) return {std::nullopt, chart, "no chart \"" + chart + "\""};
    return LoadChartFile(*file, chart);
}

SongReadResult PlaySceneMediator::LoadChartFile(const std::filesystem::path& file, const std::string& chart) {
    SongReadResult read = SongReader::ReadFromJsonFile(file);
    // Reports the resource name, or the path of a player's file, in place of whatever the reader
    // entered.
    read.file = chart;
    if (!read) {
        // Written as a negated "all is well", so that a NaN speed, for which any comparison is
        // false, is refused too.
        read.reason = "cannot read chart \"" + chart + "\": " + read.reason;
    } else if (!(std::isfinite(read.song->speed) && read.song->speed > 0 && std::isfinite(read.song->GetMoveDuration()))) {
        // Speed 0 makes the notes' travel, and so the music's start, endless.
        read.song.reset();
        read.reason = "chart \"" + chart + "\" has no usable speed (it must be above 0)";
    }
    return read;
}

const char* PlaySceneMediator::PreviousScreen() {
    // The tutorial is asked before the mode, because during it SelectingMode does not tell which
    // screen to go back to.
    if (GameConfig::ShowTutorial()) return scene_names::kSelectMode;
    return GameConfig::SelectingMode == 0 ? scene_names::kStoryMode : scene_names::kFreeplay;
}

engine::Routine PlaySceneMediator::LeaveUnplayable() {
    if (txtNotice) {
        txtNotice->text = "This song cannot be played.\n" + chartError + "\nGoing back...";
        txtNotice->gameObject().SetActive(true);
    }
    co_await engine::WaitForSeconds{kNoticeSeconds};
    if (auto* loader = Loader::instance.Get()) loader->Load();
    co_await Utils::LoadYourAsyncScene(engine(), PreviousScreen(), kLeaveDelay);
}

// ---------------------------------------------------------------------------------------------
// Countdown, music, pause, end

engine::Routine PlaySceneMediator::Countdown(int time) {
    // With time 3 the steps are 3, 2, 1 and 0, one second each after this first second, so the
    // clock starts about five seconds after the screen is enabled.
    co_await engine::WaitForSeconds{1};
    for (int t = time; t >= 0; --t) {
        if (imgCountdown) {
            // The step number is the index into the pictures, so the list runs from the last step
            // to the first. A list of three shows nothing at step 3 and then its entries 2, 1 and
            // 0.
            if (t < static_cast<int>(listSpriteCountdown.size())) {
                imgCountdown->gameObject().SetActive(true);
                imgCountdown->sprite = listSpriteCountdown[static_cast<std::size_t>(t)];
                engine::Transform& picture = imgCountdown->transform();
                picture.localScale = {0, 0, 0};
                play::TweensOf(engine()).ScaleTo(picture, {1, 1, 1}, 0.5f);
            } else {
                imgCountdown->gameObject().SetActive(false);
            }
        }
        if (thisAudioSource && t < static_cast<int>(listAudioCountdown.size())) {
            thisAudioSource->Stop();
            thisAudioSource->clip = listAudioCountdown[static_cast<std::size_t>(t)];
            thisAudioSource->Play();
        }
        co_await engine::WaitForSeconds{1};
    }
    if (imgCountdown) imgCountdown->gameObject().SetActive(false);
    StartOnTheClock();
}

// The song clock reads the song's start offset less the notes' travel when the spawner
// starts, so that a note of chart time t meets the hit line at clock time t; the music's
// position 0 is at the start offset less the calibration's lead. The clock starts at the
// earlier of the two, at the countdown's end, and Update starts each when the clock reaches
// it: a lead longer than the notes' travel starts the music at once and the notes after.
void PlaySceneMediator::StartOnTheClock() {
    engine::SongClock& clock = engine().Extension<engine::SongClock>();
    const double offset = noteSpawnMediator ? noteSpawnMediator->PlayStartOffset() : 0;
    // With offset 0, a lead of 100 ms and a travel of 1500 ms, the music is due at -100 and the
    // notes at -1500. The clock then starts at -1500 and the music follows 1400 ms later.
    musicStartMs_ = offset - play::CalibrationOf(engine()).musicLeadMs;
    notesStartMs_ = offset - song.GetTimeStartPlayMusic(screenHeight_) * 1000.0;
    clock.Start(std::min(musicStartMs_, notesStartMs_));
    clock.Follow(musicAudioSource.Get(), musicStartMs_);
    clockStarted_ = true;
    // Starts the earlier of the two at once; waiting for the next Update would make it a frame
    // late.
    StartDue();
}

// The two flags let each part start once, and both may start in the same call when a long frame
// passes both times. After a stop nothing starts any more.
void PlaySceneMediator::StartDue() {
    if (!clockStarted_ || onSumup) return;
    const double now = engine().Extension<engine::SongClock>().Now();
    if (!notesStarted_ && now >= notesStartMs_) StartNotes();
    if (!started && now >= musicStartMs_) StartPlayMusic();
}

void PlaySceneMediator::StartNotes() {
    // Set even when there is no spawner, so the check is not made again each frame.
    notesStarted_ = true;
    if (noteSpawnMediator && !onSumup) noteSpawnMediator->StartSpawn();
}

void PlaySceneMediator::StartPlayMusic() {
    if (musicAudioSource) musicAudioSource->Play();
    // Opens the play to input, as Press ignores a lane until this is set, and arms the end check
    // in FixedUpdate. With no music source that check finds silence and ends the play at the next
    // fixed step.
    started = true;
    if (screenControls) screenControls->blocksRaycasts = true;
}

void PlaySceneMediator::OnPause() {
    if (musicAudioSource) musicAudioSource->Pause();
}

void PlaySceneMediator::OnResume() {
    // A pause during the countdown finds the music not yet started; playing it on resume would put
    // it ahead of the clock.
    if (started && musicAudioSource) musicAudioSource->Play();
}

void PlaySceneMediator::FixedUpdate() {
    // The music falling silent is how a song ends. A pause silences it as well without ending the
    // play, and after a stop the silence is the play's own doing.
    if (started && !(musicAudioSource && musicAudioSource->isPlaying()) && !GameConfig::Pause && !onSumup)
        OnStopGame();
}

void PlaySceneMediator::OnSliderValueChange(float) {
    // The value passed in is ignored and the bar itself is read, so the decision rests on what the
    // bar really holds.
    if (sldScore && sldScore->value() <= 0) OnStopGame();
}

void PlaySceneMediator::OnStopGame() {
    // Set before the music is stopped, so that neither FixedUpdate nor StartDue acts on a play
    // that is over.
    onSumup = true;
    if (noteSpawnMediator) noteSpawnMediator->StopSpawn();
    if (musicAudioSource) musicAudioSource->Stop();
    // The first stop decides the play; a later one (Space after a loss) changes nothing.
    if (result.stopped) return;
    // Set before EndOfPlay runs, so a stop that arrives while it works cannot record the play
    // twice.
    result.stopped = true;
    result.health = sldScore ? sldScore->value() : 0;
    result.won = result.health > 0;
    result.score = score;
    result.combo = combo;
    result.miss = miss;
    result.reward = GameConfig::CurrentReward;
    result.playerNotes = song.mustClickNote;
    result.simulatedSeconds = engine().time().unscaledTime();
    details.miss = miss;
    details.maxCombo = std::max(details.maxCombo, combo);
    result.maxCombo = details.maxCombo;
    result.early = details.early;
    result.late = details.late;
    // The rest of the stop: best score, level log, hand-off (gameplay/EndOfPlay.cpp).
    EndOfPlay(*this);
}

// ---------------------------------------------------------------------------------------------
// Input

void PlaySceneMediator::Update() {
    // Comes before the input, so that presses read in the frame in which the music starts are
    // already accepted.
    StartDue();
    const engine::Input& input = engine().input();
    // Both readers end in Press, OnClicking and Lift; they differ in whether a press is timed by
    // its own event or by the frame.
    if (JudgedAtPress()) ReadKeys();
    else ReadKeysByFrame();
    // Testers' shortcut, off for players: Space ends the song as it stands.
    if (input.GetKeyUp(engine::Key::Space) && OptionsOf(engine()).settings().debugKeys) OnStopGame();
}

// Every key event of the frame in order, at its own time: a lane is pressed when the first of
// the keys and buttons bound to it goes down and let go when the last comes up, so a tap inside
// one frame is a press and a lift, and two taps are two of each.
void PlaySceneMediator::ReadKeys() {
    const engine::Input& input = engine().input();
    const LaneBindings& bindings = OptionsOf(engine()).bindings();
    for (const engine::InputEvent& event : input.Events()) {
        const bool down = event.kind == engine::InputEvent::Kind::KeyDown;
        if ((!down && event.kind != engine::InputEvent::Kind::KeyUp) || event.key == engine::Key::None) continue;
        for (int lane = 0; lane < 4; ++lane) {
            const auto& slots = bindings.slots[static_cast<std::size_t>(lane)];
            // One bit per slot, so a lane remembers which of its keys are down. With keys in slots
            // 0 and 1, pressing both takes the mask from 0 to 1 to 3 and makes one press;
            // releasing slot 0 leaves 2, and only releasing slot 1 reaches 0 and makes the lift.
            unsigned bit = 0;
            for (std::size_t slot = 0; slot < slots.size(); ++slot)
                if (slots[slot] == event.key) bit |= 1u << slot;
            unsigned& held = laneKeysDown_[static_cast<std::size_t>(lane)];
            // A key going down while its bit is set is a repeat, and one coming up while its bit
            // is clear was never counted as pressed; either would flip the mask the wrong way.
            if (bit == 0 || down == ((held & bit) != 0)) continue;   // not this lane's, or a repeat
            const bool wasHeld = held != 0;
            held ^= bit;
            if (down && !wasHeld) OnButtonClickAt(lane, event.time);
            if (!down && held == 0) OnCancelClickButtonAt(lane, event.time);
        }
    }
    for (int lane = 0; lane < 4; ++lane) {
        unsigned& held = laneKeysDown_[static_cast<std::size_t>(lane)];
        if (held != 0 && !AnyBound(bindings, lane, [&](engine::Key k) { return input.GetKey(k); })) {
            // Let go with no event of its own (focus lost).
            double liftedAt = -1;
            // The latest release among the lane's keys is taken, because a lane counts as held
            // until its last key is up.
            for (engine::Key key : bindings.slots[static_cast<std::size_t>(lane)])
                if (key != engine::Key::None) liftedAt = std::max(liftedAt, input.KeyUpTime(key));
            held = 0;
            OnCancelClickButtonAt(lane, liftedAt);
        }
        if (held != 0) OnClicking(lane);
    }
}

// The literal rule: the frame's presses, then its lifts, then its holds, each lane once.
void PlaySceneMediator::ReadKeysByFrame() {
    const engine::Input& input = engine().input();
    // The player's bindings: two keys and the controller's buttons per lane (state/Options.h).
    const LaneBindings& bindings = OptionsOf(engine()).bindings();
    // Presses go before lifts so that a key struck and released within one frame still takes its
    // note before the lane is let go.
    for (int lane = 0; lane < 4; ++lane)
        if (AnyBound(bindings, lane, [&](engine::Key k) { return input.GetKeyDown(k); })) OnButtonClick(lane);
    for (int lane = 0; lane < 4; ++lane)
        if (AnyBound(bindings, lane, [&](engine::Key k) { return input.GetKeyUp(k); })) OnCancelClickButton(lane);
    for (int lane = 0; lane < 4; ++lane)
        if (AnyBound(bindings, lane, [&](engine::Key k) { return input.GetKey(k); })) OnClicking(lane);
}

bool PlaySceneMediator::JudgedAtPress() const { return play::JudgeRuleOf(engine()).judgeAt == play::JudgeAt::Press; }

float PlaySceneMediator::JudgedDistance(const NoteItem& note) const {
    // The hit line lies at height 160 - H. With H = 1366 that is -1206, so a note at -1186 is 20
    // units away.
    return std::fabs(note.transform().localPosition.y + screenHeight_ - 160);
}

float PlaySceneMediator::JudgedDistance(const NoteItem& note, double ms) const {
    return std::fabs(note.HeightAt(ms) + screenHeight_ - 160);
}

bool PlaySceneMediator::CanHit(const NoteItem& note, int lane, double ms) const {
    const engine::Collider2D* area = listActivator[static_cast<std::size_t>(lane)].Get();
    // Judged by the frame, a note is hittable once its trigger has reported its arrival. Judged at
    // the press, the overlap is worked out for the press's own time, because that report comes
    // with the fixed step and may lag behind.
    if (!JudgedAtPress() || !area) return note.status == Status::CAN_EAT;
    // A long note already being held still overlaps the area, so it is ruled out here; otherwise a
    // second press would take it again.
    return note.status != Status::EATING && note.OverlapsAt(*area, ms);
}

int PlaySceneMediator::Grade(float d) {
    // The limits are inclusive: 50 units is still grade 0, and anything above it is grade 1. The
    // grade is also the row in kOutcomes, so the two must keep the same order.
    if (d <= 50) return 0;
    if (d <= 100) return 1;
    if (d <= 150) return 2;
    return 3;
}

void PlaySceneMediator::OnButtonClick(int direct) { Press(direct, engine().Extension<engine::SongClock>().Now()); }

void PlaySceneMediator::OnButtonClickAt(int direct, double eventTime) {
    Press(direct, engine().Extension<engine::SongClock>().At(eventTime));
}

void PlaySceneMediator::OnCancelClickButton(int direct) { Lift(direct, engine().Extension<engine::SongClock>().Now()); }

void PlaySceneMediator::OnCancelClickButtonAt(int direct, double eventTime) {
    Lift(direct, engine().Extension<engine::SongClock>().At(eventTime));
}

void PlaySceneMediator::Press(int direct, double ms) {
    // A press stamped before the music started is one that came before the play did.
    if (!started || (JudgedAtPress() && ms < musicStartMs_)) return;
    // A reset still waiting from the previous press would otherwise put the figure back to rest in
    // the middle of this one.
    StopCoroutine(resetMyAniCoroutine);
    const auto lane = static_cast<std::size_t>(direct);
    if (listHitbox[lane]) listHitbox[lane]->OnClick();
    std::vector<NoteItem*>& notes = listNodeItem[lane];
    // Only the lane's oldest note is judged. If it is out of reach the press is wrong, even when a
    // later note is nearer.
    if (!notes.empty() && CanHit(*notes.front(), direct, ms)) {
        NoteItem* note = notes.front();
        GameConfig::CurrentReward = Utils::AddCoins(GameConfig::CurrentReward, coinPerNote);
        if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, direct + 1);
        StartMyReset();
        // The drawn height belongs to the last placement, not to the press. At 1 unit per ms, a
        // press made 10 ms before that placement met the note 10 units higher.
        const float height = JudgedAtPress() ? note->HeightAt(ms) : note->transform().localPosition.y;
        const int grade = Grade(std::fabs(height + screenHeight_ - 160));
        result.grades[static_cast<std::size_t>(grade)] += 1;
        RecordPress(grade, height, ms);
        // For a long note the press grade only picks the label and enters the statistics; score,
        // combo and health wait for Lift, which knows how long it was held.
        if (note->type == NoteType::LONG) {
            SpawnEatEffect(grade, direct);
            ShowEffect(direct);
            if (listMask[lane]) listMask[lane]->SetEnabled(true);
            clicking[lane] = true;
            listTimeClick[lane] = 0;
            // The point from which AddHeld counts the hold.
            heldUntilMs_[lane] = ms;
            note->HideArrow();
            // Keeps the note from being reported as missed when it leaves the activator, since a
            // long note is missed there only while still CAN_EAT.
            note->status = Status::EATING;
            if (note->animator) note->animator->Play("eatLongNote");
            return;
        }
        ShowEffect(direct);
        // Grade 0 adds 350 points, one combo and 0.2 health; grade 3 takes points and health and
        // ends the combo, yet does not raise the miss count.
        const Outcome& row = kOutcomes[grade];
        if (row.score == kLoseScore) LoseScore();
        else score += row.score;
        if (row.combo == kResetCombo) combo = 0;
        else combo += row.combo;
        AddHealth(row.health);
        GameConfig::CurrentReward = Utils::AddCoins(GameConfig::CurrentReward, row.reward);
        SpawnEatEffect(grade, direct);
        // OnEatNote still reads the note's lane after this, so the pool has to leave a returned
        // note's fields as they are.
        ReturnNote(*note);
        OnEatNote(note);
        return;
    }
    // Nothing hittable in the lane: a wrong press.
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, 5);
    StartMyReset();
    // Costs what a missed note costs and points besides, so striking lanes at random does not pay.
    // A note still on its way stays in the queue and can be hit later.
    combo = 0;
    miss += 1;
    AddHealth(-0.05f);
    LoseScore();
    RefreshScoreLine();
}

void PlaySceneMediator::OnClicking(int direct) {
    const auto lane = static_cast<std::size_t>(direct);
    // Set only while a long note is held, so keeping a key down in an empty lane earns nothing.
    if (!clicking[lane]) return;
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, direct + 1);
    if (JudgedAtPress()) AddHeld(direct, engine().Extension<engine::SongClock>().Now());
    else listTimeClick[lane] += engine().time().smoothDeltaTime();
}

// A hold counts song time from the press to `ms`, but never past the moment the held note's
// tail's end reached the hit line: the note lets the lane go itself then, whenever the frame
// that notices it comes.
double PlaySceneMediator::HoldEnd(int lane, double ms) const {
    const auto& notes = listNodeItem[static_cast<std::size_t>(lane)];
    if (notes.empty()) return ms;
    // The tail reaches up from the note, so its end is on the line when the note is a tail's
    // length below it. With H = 1366 and a tail of 300 that is at -1506. A note that is not
    // falling has no such time and sets no limit.
    const auto tailPassed = notes.front()->TimeAtHeight(160 - screenHeight_ - notes.front()->TailLength());
    return tailPassed ? std::min(ms, *tailPassed) : ms;
}

void PlaySceneMediator::AddHeld(int lane, double untilMs) {
    const auto i = static_cast<std::size_t>(lane);
    const double end = HoldEnd(lane, untilMs);
    // Only the stretch since the last call is added, so the per-frame calls and the final lift do
    // not count time twice. Pressed at 1000, a frame at 1016 adds 0.016 s and a lift at 1030 adds
    // 0.014 s; an earlier time adds nothing.
    if (end <= heldUntilMs_[i]) return;
    listTimeClick[i] += static_cast<float>((end - heldUntilMs_[i]) / 1000);
    heldUntilMs_[i] = end;
}

void PlaySceneMediator::Lift(int direct, double ms) {
    const auto lane = static_cast<std::size_t>(direct);
    if (listHitbox[lane]) listHitbox[lane]->OnEndClick();
    // A hold can be ended by the key or by the tail passing, and the later of the two finds it
    // already settled here.
    if (!clicking[lane]) return;
    // Has to run before the note is returned: returning stops its fall, and HoldEnd could then no
    // longer tell when the tail passed.
    if (JudgedAtPress()) AddHeld(direct, ms);
    StartMyReset();
    std::vector<NoteItem*>& notes = listNodeItem[lane];
    if (!notes.empty()) {
        NoteItem* note = notes.front();
        ReturnNote(*note);
        OnEatLongNote(note);
    }
    if (listMask[lane]) listMask[lane]->SetEnabled(false);
    clicking[lane] = false;
    // Cleared last, because OnEatLongNote reads the held time.
    listTimeClick[lane] = 0;
}

void PlaySceneMediator::OnEatLongNote(NoteItem* note) {
    // The second payment for a long note; Press has already added the same coins when it was
    // caught.
    GameConfig::CurrentReward = Utils::AddCoins(GameConfig::CurrentReward, coinPerNote);
    const auto lane = static_cast<std::size_t>(note->direct);
    const float held = listTimeClick[lane] * 1000;
    const float D = note->duration;
    int row = 3;
    // Full marks need three quarters of the duration, the next rows a half and a quarter. For a
    // note of 800 ms that is 600, 400 and 200 ms held; 199 ms falls to row 3.
    if (held >= D * 3 * 0.25f) row = 0;
    else if (held >= (D + D) * 0.25f) row = 1;
    else if (held >= D * 0.25f) row = 2;
    const Outcome& outcome = kOutcomes[row];
    if (outcome.score == kLoseScore) LoseScore();
    else score += outcome.score;
    if (outcome.combo == kResetCombo) combo = 0;
    else combo += outcome.combo;
    AddHealth(outcome.health);
    GameConfig::CurrentReward = Utils::AddCoins(GameConfig::CurrentReward, outcome.reward);
    if (!listNodeItem[lane].empty()) OnEatNote(listNodeItem[lane].front());
}

void PlaySceneMediator::OnEatNote(NoteItem* note) {
    RefreshScoreLine();
    Remove(listNodeItem[static_cast<std::size_t>(note->direct)], note);
}

void PlaySceneMediator::OnAddNewNote(NoteItem* note) {
    // Notes are queued in the order they are spawned, which is what makes the front note the one
    // to judge.
    listNodeItem[static_cast<std::size_t>(note->direct)].push_back(note);
}

void PlaySceneMediator::OnMissNote(NoteItem* note) {
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, 5);
    StartMyReset();
    // The note only leaves the queue. It goes on falling and returns to the pool when its fall
    // completes, so it must not be returned here as well.
    Remove(listNodeItem[static_cast<std::size_t>(note->direct)], note);
    combo = 0;
    // Unlike a wrong press, a missed note leaves the score alone.
    miss += 1;
    AddHealth(-0.05f);
    RefreshScoreLine();
}

void PlaySceneMediator::OnStartEatNotMustClick(NoteItem* note) {
    // Keeps the reset of an earlier note from ending the pose of a long one that starts now.
    StopCoroutine(resetOpAniCoroutine);
    const auto lane = static_cast<std::size_t>(note->direct);
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::OPPONENT, note->direct + 1);
    Remove(listNodeItem[lane], note);
    // A long note stays in play with its tail running through the mask until
    // OnFinishEatNotMustClick returns it and takes the mask off; a short one is done at once.
    if (note->type == NoteType::LONG) {
        if (listMask[lane]) listMask[lane]->SetEnabled(true);
        note->HideArrow();
        return;
    }
    ReturnNote(*note);
    StartOpReset();
}

void PlaySceneMediator::OnFinishEatNotMustClick(NoteItem* note) {
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::OPPONENT, 0);
    StartOpReset();
    ReturnNote(*note);
    if (listMask[static_cast<std::size_t>(note->direct)]) listMask[static_cast<std::size_t>(note->direct)]->SetEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Effects and animation resets

void PlaySceneMediator::ShowEffect(int direct) {
    if (auto& hitbox = listHitbox[static_cast<std::size_t>(direct)]) hitbox->PlayEffect();
}

void PlaySceneMediator::SpawnEatEffect(int type, int direct) {
    auto& hitbox = listHitbox[static_cast<std::size_t>(direct)];
    // The label is decoration: without a pool, a target or a free label the hit still counts.
    if (!poolEatEffect || !hitbox) return;
    const engine::Vec2 at = hitbox->GetPosEffect();
    engine::Transform* node = &poolEatEffect->transform();
    EatEffect* label = poolEatEffect->Get<EatEffect>({at.x, at.y + 1.5f, 0}, 0, node);
    if (!label) return;
    label->transform().SetAsLastSibling();
    label->SetData(type);
}

// The pose numbers used in this class are 0 for rest, 1 to 4 for lanes 0 to 3, and 5 for a miss or
// a wrong press.
engine::Routine PlaySceneMediator::ResetMyAnimation() {
    co_await engine::WaitForSeconds{kResetSeconds};
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, 0);
}

engine::Routine PlaySceneMediator::ResetOpAnimation() {
    co_await engine::WaitForSeconds{kResetSeconds};
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::OPPONENT, 0);
}

void PlaySceneMediator::StartMyReset() { resetMyAniCoroutine = StartCoroutine(ResetMyAnimation()); }
void PlaySceneMediator::StartOpReset() { resetOpAniCoroutine = StartCoroutine(ResetOpAnimation()); }

// ---------------------------------------------------------------------------------------------
// Tutorial

void PlaySceneMediator::ShowTutorial(int direct) {
    numOfShowedTutorial += 1;
    const auto lane = static_cast<std::size_t>(direct);
    if (listHitboxTut[lane]) {
        listHitboxTut[lane]->color = {1, 1, 1, 1};
        listHitboxTut[lane]->raycastTarget = true;
    }
    if (listBtnTut[lane]) listBtnTut[lane]->SetActive(true);
    StartCoroutine(HideTutorial(listHitboxTut[lane], listBtnTut[lane]));
    // Compared for equality so that the closing routine starts once. It waits as long as
    // HideTutorial does, so the eighth prompt is still shown for its full time.
    if (numOfShowedTutorial == kTutorialSteps) StartCoroutine(OffTutorial());
}

// Takes references that are tested again after the wait, as the objects may be gone by then.
engine::Routine PlaySceneMediator::HideTutorial(engine::Ref<engine::Image> img, engine::Ref<engine::GameObject> btn) {
    co_await engine::WaitForSeconds{kTutorialStepSeconds};
    if (img) {
        img->color = kUnlit;
        img->raycastTarget = false;
    }
    if (btn) btn->SetActive(false);
}

engine::Routine PlaySceneMediator::OffTutorial() {
    co_await engine::WaitForSeconds{kTutorialStepSeconds};
    Signals::Get<ShowTutorialSignal>().RemoveListener(this, &PlaySceneMediator::ShowTutorial);
    // Tells OnDisable that the listener is already removed.
    tutorialListening_ = false;
    if (tutorial) tutorial->SetActive(false);
}

// ---------------------------------------------------------------------------------------------
// Score and health

void PlaySceneMediator::FormatScoreLine(std::string& out, int comboValue, int missValue, int scoreValue) {
    out.clear();
    out.append("Combo: ");
    AppendNumber(out, comboValue);
    out.append("     Miss: ");
    AppendNumber(out, missValue);
    out.append("     Score: ");
    AppendNumber(out, scoreValue);
}

void PlaySceneMediator::RecordPress(int grade, float height, double ms) {
    // Positive: the note was already below the line, the press late. Units to milliseconds at
    // the chart's speed; the press's place in the song is the music's position then.
    const float unitsPerMs = song.GetSpeedOnMilisecond(screenHeight_);
    // With H = 1366 the line is at -1206. A note at -1226 moving 2 units per ms gives 20 / 2 = 10
    // ms late, and one at -1186 gives -10, early.
    const float offsetMs = unitsPerMs > 0 ? (160 - screenHeight_ - height) / unitsPerMs : 0;
    // Within a millisecond of its note a press is on time: neither early nor late.
    constexpr float kOnTimeMs = 1;
    if (offsetMs <= -kOnTimeMs) details.early += 1;
    else if (offsetMs >= kOnTimeMs) details.late += 1;
    details.presses.push_back({static_cast<float>(ms - musicStartMs_), offsetMs, grade});
    details.grades[static_cast<std::size_t>(grade)] += 1;
}

void PlaySceneMediator::RefreshScoreLine() {
    // A hit that raises the combo ends in this refresh, so the peak is kept before a later miss
    // can reset it.
    details.maxCombo = std::max(details.maxCombo, combo);
    FormatScoreLine(scoreLine_, combo, miss, score);
    // Assigning into the label's own string reuses its storage: no allocation per refresh.
    if (txtScore) txtScore->text.assign(scoreLine_);
}

// Takes 300 but stops at zero: 350 becomes 50, while 300 and 120 both become 0.
void PlaySceneMediator::LoseScore() { score = score > 300 ? score - 300 : 0; }

// From the starting 2, some forty misses in a row at 0.05 each empty the bar, the state in which
// OnSliderValueChange ends the play.
void PlaySceneMediator::AddHealth(float amount) {
    if (sldScore) sldScore->SetValue(sldScore->value() + amount);
}

void PlaySceneMediator::ReturnNote(NoteItem& note) {
    // Drops the fall's completion, which would otherwise return the note a second time, perhaps
    // when the clone is already in use as another note.
    note.StopMove();
    play::ReturnToPool(note.gameObject());
}
