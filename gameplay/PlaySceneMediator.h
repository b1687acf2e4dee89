#pragma once
// PlaySceneMediator: the play controller. One play of one song on the play screen.
//
//   Creation (Awake)    the selection, the chart, the music, the character set-up, the icon
//   OnEnable            counters reset, listeners added, tutorial overlay, the countdown
//   Countdown           four one-second steps of picture and sound, then the spawner, and
//                       the music one music start delay later (StartPlayMusic)
//   OnButtonClick / OnClicking / OnCancelClickButton   a lane's press, hold and lift, from the
//                       keys, the on-screen lane controls or an autoplay source; the ...At forms
//                       carry the moment the press or lift happened (an input event's stamp)
//   OnStopGame          the stop: spawner and music stopped, `result` made (gameplay/PlayResult.h),
//                       the best score kept and the level logged, then onEnded announces it
//   chartError          a play whose chart cannot be played (SongReader.h) shows why (txtNotice)
//                       instead of counting down, and onUnplayable announces it
//
// What follows the end of a play (the overlays, the story's next song, the way back to a list)
// is not the play's business: the screens above listen to onEnded and onUnplayable
// (menus/AfterPlay.h). A play screen with no listener simply ends there.
//
// The code is in three files by role: PlaySceneMediator.cpp the lifecycle, PlayJudging.cpp the
// judging, PlayTutorial.cpp the tutorial overlay.
//
// Time. The play runs on the engine's song clock (engine/SongClock.h): started at the
// countdown's end, it starts the spawner and the music when it reaches their times, and while
// the music plays it is the music's heard position. The notes fall by it.
//
// Judging: a press hits the oldest player note of its lane when that note can be hit; its
// distance from the hit line (at local height kHitLine - H in the notes' container) picks the
// grade by the limits of gameplay/Judging.h: 0 within 50 units, 1 within 100, 2 within 150, 3
// beyond. Both are taken at the press's own
// moment on the song clock (the judgeAt rule of gameplay/PlayServices.h can ask for the
// handling frame instead), and every graded press's offset goes to `details`
// (state/PlayDetails.h). A long note is judged when it is let go, by the share of its
// duration it was held: from the press's moment to the lift's, or to the moment its tail's end
// passed the hit line when the note lets itself go.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/Sprite.h"
#include "gameplay/Song.h"
#include "engine/UI.h"
#include "gameplay/PlayResult.h"
#include "gameplay/Replay.h"
#include "gameplay/SongReader.h"
#include "state/PlayDetails.h"

namespace engine {
class Resources;
class Image;
class Text;
class Slider;
class SpriteMask;
class TouchGroup;
class Collider2D;
class ObjectPool;
}  // namespace engine

namespace gameplay {

class NoteItem;
class NoteSpawnMediator;
class CharacterMediator;
class HitboxMediator;

class PlaySceneMediator : public engine::Behaviour {
public:
    // Declared in this order on purpose: it is the order the screen's designer sees them.
    std::vector<std::vector<NoteItem*>> listNodeItem;
    engine::AudioSource* thisAudioSource = nullptr;
    int score = 0;
    int combo = 0;
    int miss = 0;
    int coinPerNote = 0;
    Song song;
    engine::RoutineHandle resetOpAniCoroutine;
    engine::RoutineHandle resetMyAniCoroutine;
    std::string songName;
    float playTime = 0;
    engine::Ref<engine::Image> imgCountdown;
    std::vector<engine::AudioClip> listAudioCountdown;
    std::vector<const engine::Sprite*> listSpriteCountdown;
    engine::Ref<engine::Transform> characterMediatorHolder;
    engine::Ref<engine::AudioSource> musicAudioSource;
    engine::Ref<NoteSpawnMediator> noteSpawnMediator;
    engine::Ref<CharacterMediator> characterMediator;
    std::array<engine::Ref<engine::SpriteMask>, 4> listMask;
    engine::Ref<engine::Text> txtScore;
    // Shows the play's health; the play keeps it (Health, SetHealth).
    engine::Ref<engine::Slider> sldScore;
    engine::Ref<engine::Image> sldHandle;
    std::array<engine::Ref<HitboxMediator>, 4> listHitbox;
    engine::Ref<engine::ObjectPool> poolEatEffect;
    std::vector<float> listTimeClick;
    std::vector<bool> clicking;
    bool started = false;
    bool onSumup = false;
    engine::Ref<engine::GameObject> tutorial;
    std::array<engine::Ref<engine::GameObject>, 4> listBtnTut;
    std::array<engine::Ref<engine::Image>, 4> listHitboxTut;
    int numOfShowedTutorial = 0;

    // Layout: the group over the screen's touch controls, shut until the music starts, and
    // the container the notes move in (its local height 160 - H is the hit line).
    engine::Ref<engine::TouchGroup> screenControls;
    engine::Ref<engine::Transform> noteContainer;
    // Layout: each lane's "Activator" area, where a note can be hit. Whether a press can hit a
    // note is decided by this area at the press's moment; without it, by the note's status.
    std::array<engine::Ref<engine::Collider2D>, 4> listActivator;
    // Layout: a message in the middle of the screen, hidden unless the play cannot start.
    engine::Ref<engine::Text> txtNotice;

    // Why this play cannot be played (its chart is missing, unreadable or has no usable
    // speed); empty for a playable chart. Set at creation.
    std::string chartError;

    // The play's one record: its press-by-press figures (`details`) fill as it judges, its
    // totals and `stopped` are set once, at the stop.
    PlayResult result;
    // The play as it stands (not won), for a play left before its stop (the window closed).
    PlayResult ResultSoFar() const;
    // Announced once: the play has stopped and `result` holds its end; and, instead of the
    // countdown, the play cannot start (chartError says why, already on screen).
    engine::Event<PlaySceneMediator&> onEnded;
    engine::Event<PlaySceneMediator&> onUnplayable;
    // Press by press, for the result screens (state/PlayDetails.h): the figures of `result`.
    state::PlayDetails& details = result;

    // Lane input (lane 0 to 3). Without a time, a press or lift happens now (this frame's song
    // time); the ...At forms take the platform time it happened at (IPlatform::Now's clock).
    void OnButtonClick(int direct);
    void OnCancelClickButton(int direct);
    void OnClicking(int direct);
    void OnButtonClickAt(int direct, double eventTime);
    void OnCancelClickButtonAt(int direct, double eventTime);
    // A press or lift at a song time, as a replay hands them back (gameplay/ReplayPlayer.h).
    void PressAtSongTime(int direct, double ms) { Press(direct, ms); }
    void LiftAtSongTime(int direct, double ms) { Lift(direct, ms); }

    // Replays. Every press and lift the judge takes is written down where it reaches the judge
    // (Press and Lift), whatever sent it: the keys, the lane controls, an autoplay source. A
    // play that reaches its stop leaves them as a replay on the engine's ReplayShelf. A play
    // screen made while the shelf holds a playback takes that replay instead: its chart
    // settings, and its presses from a ReplayPlayer instead of the player's keys.
    const gameplay::ReplayFile* Playback() const { return playback_ ? &*playback_ : nullptr; }
    // The replay of this play so far (its events, the settings it is judged with).
    gameplay::ReplayFile ReplaySoFar() const;

    // Signal listeners.
    void OnAddNewNote(NoteItem* note);
    void OnMissNote(NoteItem* note);
    void OnStartEatNotMustClick(NoteItem* note);
    void OnFinishEatNotMustClick(NoteItem* note);
    // A held long note lets its lane go by itself (EatLongNoteSignal): no input of the
    // player's, so no event of the replay's.
    void OnNoteLetsGo(int direct);
    void OnPause();
    void OnResume();
    void ShowTutorial(int direct);

    float Health() const { return health_; }
    // Clamped to the health bar's range and shown on it; a change down to its bottom ends the
    // play, unless it is played with no-fail.
    void SetHealth(float health);
    void StartPlayMusic();
    void StartNotes();
    void OnStopGame();

    void OnEatNote(NoteItem* note);
    void OnEatLongNote(NoteItem* note);
    void ShowEffect(int direct);
    void SpawnEatEffect(int type, int direct);
    engine::Routine ResetMyAnimation();
    engine::Routine ResetOpAnimation();
    engine::Routine Countdown(int time);
    engine::Routine HideTutorial(engine::Ref<engine::Image> img, engine::Ref<engine::GameObject> btn);
    engine::Routine OffTutorial();

    // Seconds the reason for an unplayable chart stays on screen before the play goes back.
    static constexpr float kNoticeSeconds = 4.0f;

    // The reference screen height H this play runs at.
    float ScreenHeight() const { return screenHeight_; }
    // The judged distance of a note from the hit line (where it stands now, or at song time
    // `ms`), and its grade.
    float JudgedDistance(const NoteItem& note) const;
    float JudgedDistance(const NoteItem& note, double ms) const;
    static int Grade(float distance);
    // The player's scroll speed this play runs at, times the chart's own (1: the chart's).
    float ScrollFactor() const { return scrollFactor_; }
    bool NoFail() const { return noFail_; }
    bool Practising() const { return practising_; }
    double Rate() const { return rate_; }
    // The song time at which the clock starts the music (its position 0), and the spawner.
    double MusicStartMs() const { return musicStartMs_; }
    double NotesStartMs() const { return notesStartMs_; }
    // The score line as shown in txtScore.
    static void FormatScoreLine(std::string& out, int combo, int miss, int score);

protected:
    void Awake() override;   // the creation step (LoadData)
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;        // keyboard polling
    void FixedUpdate() override;   // the end-of-music check

private:
    void LoadData();
    void RecordEnd();
    void ShowUnplayable();
    void Press(int lane, double ms);
    void Lift(int lane, double ms);
    void LetGo(int lane, double ms);
    bool CanHit(const NoteItem& note, int lane, double ms) const;
    double HoldEnd(int lane, double ms) const;
    void AddHeld(int lane, double untilMs);
    void ReadKeys();
    void ReadKeysByFrame();
    void StartOnTheClock();
    void StartDue();
    bool JudgedAtPress() const;
    void RefreshScoreLine();
    void RecordPress(int grade, float height, double ms);
    void LoseScore();
    void AddHealth(float amount);
    void ReturnNote(NoteItem& note);
    void StartMyReset();
    void StartOpReset();
    void AddListeners();
    void RemoveListeners();

    void KeepReplay();

    std::optional<gameplay::ReplayFile> playback_;
    std::vector<gameplay::ReplayEvent> inputs_;
    std::string chartHash_;
    float musicLeadMs_ = 0;   // the audio offset this play started with
    double wallStart_ = 0;
    float screenHeight_ = 1366.0f;
    float scrollFactor_ = 1.0f;   // the player's scroll speed over the chart's own
    bool noFail_ = false;         // the health bar's end ends nothing
    bool practising_ = false;     // a practice play: keeps and pays nothing
    double rate_ = 1;             // of music and chart together (practice)
    double practiceStartMs_ = 0;  // the chart's time the practice plays from
    float health_ = 0;
    bool tutorialListening_ = false;
    bool clockStarted_ = false;
    bool notesStarted_ = false;
    double musicStartMs_ = 0, notesStartMs_ = 0;
    double chartEndMs_ = 0;   // the end of the chart's last note (its hold included)
    std::array<double, 4> heldUntilMs_{};      // song time the hold time counts to so far
    std::array<unsigned, 4> laneKeysDown_{};   // which of a lane's two keys are down
    std::string scoreLine_;
};

}  // namespace gameplay
