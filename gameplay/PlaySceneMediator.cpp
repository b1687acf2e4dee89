// The play controller's lifecycle: the play's creation, enable and disable, the countdown,
// the song clock that starts the notes and the music, pause and resume, and the stop with its
// record. The judging is in PlayJudging.cpp, the tutorial overlay in PlayTutorial.cpp.
#include "gameplay/PlaySceneMediator.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "ads/IronSourceManager.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/SongClock.h"
#include "engine/UI.h"
#include "gameplay/CharacterMediator.h"
#include "gameplay/Judging.h"
#include "gameplay/NoteSpawnMediator.h"
#include "gameplay/PlayServices.h"
#include "gameplay/PlayableChart.h"
#include "gameplay/SongChoice.h"
#include "gameplay/SongReader.h"
#include "state/GameConfig.h"
#include "state/Options.h"
#include "state/Signals.h"
#include "state/Utils.h"
#include "telemetry/LogManager.h"

namespace gameplay {

using namespace state;

namespace {

constexpr int kStartScore = 350;
constexpr float kStartHealth = 2;
// How long music may play on after the chart's last note before the play ends regardless.
constexpr double kLongestOutroMs = 120'000;
// A practice from part way: the clock's time before its first note sets off, to get ready.
constexpr double kPracticeLeadMs = 2000;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

void PlaySceneMediator::Awake() { LoadData(); }

void PlaySceneMediator::LoadData() {
    screenHeight_ = Utils::GetScreeHeight(engine());
    engine::Resources& resources = gameplay::ResourcesOf(engine());
    const auto week = static_cast<std::size_t>(GameConfig::SelectingWeek);
    const auto index = static_cast<std::size_t>(GameConfig::SelectingSong);
    const auto difficulty = static_cast<std::size_t>(GameConfig::SelectingDifficult);

    // A player's own song brings its chart and music as files; the figures are the catalogue's.
    SongReadResult read;
    std::optional<std::filesystem::path> chartFile;
    engine::AudioClip music;
    std::string figuresKey;
    if (const gameplay::PlayerSongChoice* own = gameplay::PlayerSongOf(engine())) {
        songName = own->title;
        read = gameplay::ReadPlayableChart(own->chartFile, own->chartFile.string());
        chartFile = own->chartFile;
        if (musicAudioSource) music = resources.LoadAudioFile(own->musicFile);
        figuresKey = GameConfig::ListCharacterCanvasName.at(1).at(0);
    } else {
        songName = GameConfig::ListSong.at(week).at(index);
        const std::string chart = GameConfig::ChartResource(songName, GameConfig::ListMode.at(difficulty));
        read = gameplay::LoadPlayableChart(resources, chart);
        chartFile = resources.Locate(chart, ".json");
        if (musicAudioSource) music = resources.LoadAudioClip(GameConfig::MusicClipResource(songName));
        figuresKey = GameConfig::ListCharacterCanvasName.at(week).at(index);
    }

    song = Song{};
    chartError.clear();
    // A replay is played back with the settings it was judged with, not the player's own.
    gameplay::ReplayShelf& shelf = gameplay::ReplayShelfOf(engine());
    wallStart_ = gameplay::ReplayShelf::WallNow();
    playback_ = std::move(shelf.playback);
    shelf.playback.reset();
    inputs_.clear();
    inputs_.reserve(playback_ ? 0 : 2048);
    if (read) {
        song = std::move(*read.song);
        chartHash_ = chartFile ? gameplay::ChartFileHash(*chartFile).value_or("") : "";
        // The player's scroll speed moves the notes faster or slower; the grades stay put in
        // time, judged at the distance the chart's own speed would have put the note at.
        const double chosen = playback_ ? playback_->judging.scrollSpeed : OptionsOf(engine()).settings().scrollSpeed;
        scrollFactor_ = std::isfinite(chosen) ? static_cast<float>(std::clamp(chosen, 0.5, 4.0)) : 1.0f;
        song.speed *= scrollFactor_;
        noFail_ = playback_ ? playback_->judging.noFail : OptionsOf(engine()).settings().noFail;
        // A replay plays back an ordinary play; a practice keeps none.
        const gameplay::Practice& practice = gameplay::PracticeOf(engine());
        practising_ = practice.active && !playback_ && GameConfig::SelectingMode == 1;
        rate_ = practising_ && std::isfinite(practice.rate)
                    ? std::clamp(practice.rate, gameplay::Practice::kMinRate, gameplay::Practice::kMaxRate)
                    : 1.0;
        practiceStartMs_ = practising_ && std::isfinite(practice.startMs) ? std::max(practice.startMs, 0.0) : 0.0;
        if (practising_ && practice.startShare > 0 && practice.startShare < 1) {
            double lastNoteMs = 0;
            for (const Note& note : song.notes) lastNoteMs = std::max(lastNoteMs, static_cast<double>(note.time));
            practiceStartMs_ = std::max(practiceStartMs_, practice.startShare * lastNoteMs);
        }
        if (practiceStartMs_ > 0) {
            // From a point of the song: what comes before it is not played at all.
            std::erase_if(song.notes, [this](const Note& note) { return note.time < practiceStartMs_; });
            song.mustClickNote = static_cast<int>(std::count_if(song.notes.begin(), song.notes.end(), [](const Note& n) { return n.mustClick; }));
        }
    } else {
        chartError = read.reason;
        spdlog::error("{}", chartError);
    }
    if (noteSpawnMediator) {
        noteSpawnMediator->screenHeight = screenHeight_;
        noteSpawnMediator->SetData(song);
    }
    chartEndMs_ = 0;
    for (const Note& note : song.notes) chartEndMs_ = std::max(chartEndMs_, static_cast<double>(note.time) + note.length);

    if (musicAudioSource) musicAudioSource->clip = std::move(music);

    if (engine::GameObject* figures =
            resources.Instantiate(GameConfig::CharacterTemplateResource(figuresKey), characterMediatorHolder.Get()))
        characterMediator = figures->GetComponent<CharacterMediator>();

    if (sldHandle) sldHandle->sprite = Utils::LoadIcon(resources, GameConfig::HealthIconName(figuresKey));

    playTime = static_cast<float>(engine().time().realtimeSinceStartup());
    coinPerNote = GameConfig::ListCoinPerNot.at(difficulty);
    scoreLine_.reserve(96);
    details = {};
    if (const float unitsPerMs = song.GetSpeedOnMilisecond(screenHeight_) / scrollFactor_; unitsPerMs > 0 && std::isfinite(unitsPerMs))
        details.gradeLimitsMs = {gameplay::kGradeLimits[0] / unitsPerMs, gameplay::kGradeLimits[1] / unitsPerMs,
                                 gameplay::kGradeLimits[2] / unitsPerMs};
    if (musicAudioSource && musicAudioSource->clip) details.lengthMs = static_cast<float>(musicAudioSource->clip.length * 1000);
    details.presses.reserve(static_cast<std::size_t>(song.mustClickNote));
}

// ---------------------------------------------------------------------------------------------
// Enable and disable

void PlaySceneMediator::OnEnable() {
    UseTimedFrameRate(engine());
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
    SetHealth(kStartHealth);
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
    // A chart that cannot be played would count down into a play that never starts: its
    // reason goes on screen instead, and the screens above lead the way out.
    if (chartError.empty()) {
        StartCoroutine(Countdown(3));
    } else {
        ShowUnplayable();
        onUnplayable.Invoke(*this);
    }
}

void PlaySceneMediator::OnDisable() {
    engine().time().SetVSyncCount(0);
    engine().time().SetTargetFrameRate(30);
    if (clockStarted_) engine().Extension<engine::SongClock>().Stop();
    clockStarted_ = false;
    engine().Extension<BrambleSDK::Advertising::AdServices>().SetBannerWanted(true);
    RemoveListeners();
    if (tutorialListening_) {
        Signals::Get<ShowTutorialSignal>().RemoveListener(this, &PlaySceneMediator::ShowTutorial);
        tutorialListening_ = false;
    }
}

void PlaySceneMediator::AddListeners() {
    Signals::Get<AddNewNoteSignal>().AddListener(this, &PlaySceneMediator::OnAddNewNote);
    Signals::Get<EatLongNoteSignal>().AddListener(this, &PlaySceneMediator::OnNoteLetsGo);
    Signals::Get<MissSignal>().AddListener(this, &PlaySceneMediator::OnMissNote);
    Signals::Get<StartEatNotMustNoteSignal>().AddListener(this, &PlaySceneMediator::OnStartEatNotMustClick);
    Signals::Get<FinishEatNotMustNoteSignal>().AddListener(this, &PlaySceneMediator::OnFinishEatNotMustClick);
    Signals::Get<PauseGamePlaySiganel>().AddListener(this, &PlaySceneMediator::OnPause);
    Signals::Get<ResumeGamePlaySignal>().AddListener(this, &PlaySceneMediator::OnResume);
}

void PlaySceneMediator::RemoveListeners() {
    Signals::Get<AddNewNoteSignal>().RemoveListener(this, &PlaySceneMediator::OnAddNewNote);
    Signals::Get<EatLongNoteSignal>().RemoveListener(this, &PlaySceneMediator::OnNoteLetsGo);
    Signals::Get<MissSignal>().RemoveListener(this, &PlaySceneMediator::OnMissNote);
    Signals::Get<StartEatNotMustNoteSignal>().RemoveListener(this, &PlaySceneMediator::OnStartEatNotMustClick);
    Signals::Get<FinishEatNotMustNoteSignal>().RemoveListener(this, &PlaySceneMediator::OnFinishEatNotMustClick);
    Signals::Get<PauseGamePlaySiganel>().RemoveListener(this, &PlaySceneMediator::OnPause);
    Signals::Get<ResumeGamePlaySignal>().RemoveListener(this, &PlaySceneMediator::OnResume);
}

// ---------------------------------------------------------------------------------------------
// Countdown, music, pause, end

engine::Routine PlaySceneMediator::Countdown(int time) {
    co_await engine::WaitForSeconds{1};
    for (int t = time; t >= 0; --t) {
        if (imgCountdown) {
            if (t < static_cast<int>(listSpriteCountdown.size())) {
                imgCountdown->gameObject().SetActive(true);
                imgCountdown->sprite = listSpriteCountdown[static_cast<std::size_t>(t)];
                engine::Transform& picture = imgCountdown->transform();
                picture.localScale = {0, 0, 0};
                gameplay::TweensOf(engine()).ScaleTo(picture, {1, 1, 1}, 0.5f);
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
    musicLeadMs_ = playback_ ? playback_->judging.musicLeadMs : gameplay::CalibrationOf(engine()).musicLeadMs;
    musicStartMs_ = offset - musicLeadMs_;
    notesStartMs_ = offset - song.GetTimeStartPlayMusic(screenHeight_) * 1000.0;
    double startMs = std::min(musicStartMs_, notesStartMs_);
    // A practice from part way starts the clock a little before the first note it keeps sets
    // off, and the music there, at the clock's place in it.
    if (const double from = practiceStartMs_ - song.GetTimeStartPlayMusic(screenHeight_) * 1000.0 - kPracticeLeadMs;
        practiceStartMs_ > 0 && from > startMs)
        startMs = from;
    if (musicAudioSource) {
        musicAudioSource->rate = rate_;
        musicAudioSource->startAt = std::max(startMs - musicStartMs_, 0.0) / 1000;
    }
    clock.Start(startMs, rate_);
    clock.Follow(musicAudioSource.Get(), musicStartMs_);
    clockStarted_ = true;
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
    if (!started || GameConfig::Pause || onSumup) return;
    // The music's end ends the play. A player's file whose header claims days of music would
    // keep it going long after the last note, so the chart bounds it too.
    const bool pastTheChart = engine().Extension<engine::SongClock>().Now() > chartEndMs_ + kLongestOutroMs;
    if (!(musicAudioSource && musicAudioSource->isPlaying()) || pastTheChart) OnStopGame();
}

void PlaySceneMediator::SetHealth(float health) {
    if (std::isnan(health)) return;
    const float was = health_;
    health_ = std::clamp(health, gameplay::kHealthMin, gameplay::kHealthMax);
    if (sldScore) sldScore->SetValueWithoutNotify(health_);
    // With no-fail an empty bar is only a low one: the play goes on to the music's end.
    if (health_ != was && health_ <= gameplay::kHealthMin && !noFail_) OnStopGame();
}

void PlaySceneMediator::OnStopGame() {
    onSumup = true;
    if (noteSpawnMediator) noteSpawnMediator->StopSpawn();
    if (musicAudioSource) musicAudioSource->Stop();
    // The first stop decides the play; a later one (Space after a loss) changes nothing.
    if (result.stopped) return;
    details.miss = miss;
    details.maxCombo = std::max(details.maxCombo, combo);
    result = ResultSoFar();
    result.stopped = true;
    result.won = result.health > 0;
    RecordEnd();
    KeepReplay();
    if (onEnded.ListenerCount() == 0) {
        spdlog::info("end of play: nothing follows on this play screen; the play ends here");
        return;
    }
    onEnded.Invoke(*this);
}

PlayResult PlaySceneMediator::ResultSoFar() const {
    PlayResult out = result;
    out.miss = miss;
    out.maxCombo = std::max(details.maxCombo, combo);
    out.health = health_;
    out.score = score;
    out.combo = combo;
    out.reward = practising_ ? 0 : GameConfig::CurrentReward;   // a practice earns nothing to pay
    out.playerNotes = song.mustClickNote;
    out.noFail = noFail_;
    out.practice = practising_;
    out.rate = rate_;
    out.startMs = practiceStartMs_;
    out.simulatedSeconds = engine().time().unscaledTime();
    return out;
}

namespace {

void KeepIfBeaten(const std::string& key, int value) {
    if (value > engine::PlayerPrefs::GetInt(key, StoredKey::ScoreDefault)) engine::PlayerPrefs::SetInt(key, value);
}

}  // namespace

// A player's own song keeps its best score under its own key and tells the list how it went:
// no level log, none of which has a place for such a song. A catalogue song keeps its best
// score (and its best at this difficulty) and logs the level with the play's length.
void PlaySceneMediator::RecordEnd() {
    if (playback_) {
        spdlog::info("end of play: a replay played back, nothing kept");
        return;
    }
    if (noFail_ || practising_) {
        spdlog::info("end of play: played with {}, no best score kept", practising_ ? "practice" : "no-fail");
        return;
    }
    if (const gameplay::PlayerSongChoice* own = gameplay::PlayerSongOf(engine())) {
        KeepIfBeaten(own->scoreKey, score);
        gameplay::PlayerSongsOf(engine()).lastPlay = gameplay::PlayerSongPlay{own->title, own->difficulty, result.won, score};
        spdlog::info("end of play: own song {} ({}) {} with {}", own->title, own->difficulty, result.won ? "won" : "lost",
                     score);
        return;
    }
    KeepIfBeaten(songName + "-Score", score);
    if (GameConfig::SelectingDifficult >= 0 && GameConfig::SelectingDifficult < static_cast<int>(GameConfig::ListMode.size()))
        KeepIfBeaten(GameConfig::SongDifficultyScoreKey(songName, GameConfig::SelectingDifficult), score);
    playTime = static_cast<float>(engine().time().realtimeSinceStartup()) - playTime;
    spdlog::info("end of play: song id {}", GameConfig::GetCurrentSongId());
    const auto log = BrambleSDK::LogManager::LevelLogFor(playTime, result.health);
    BrambleSDK::LogManager::LogLevel(log.level, log.difficulty, log.duration, log.status, log.where);
}

// The replay of a finished play goes on the shelf, which writes it to the data folder; one
// played back is not written again.
void PlaySceneMediator::KeepReplay() {
    gameplay::ReplayShelf& shelf = gameplay::ReplayShelfOf(engine());
    if (playback_) {
        shelf.last = *playback_;
        return;
    }
    // A practice is not the song as it is judged (slowed, sped up, from part way): it leaves no
    // replay, and a result of it offers none of an earlier play.
    if (practising_) {
        shelf.last.reset();
        shelf.lastFile.clear();
        return;
    }
    if (!shelf.recording) return;
    gameplay::ReplayFile replay = ReplaySoFar();
    replay.wallSeconds = gameplay::ReplayShelf::WallNow() - shelf.wallStart.value_or(wallStart_);
    shelf.Keep(std::move(replay));
}

gameplay::ReplayFile PlaySceneMediator::ReplaySoFar() const {
    if (playback_) return *playback_;
    gameplay::ReplayFile r;
    r.chartHash = chartHash_;
    r.title = songName;
    if (const gameplay::PlayerSongChoice* own = gameplay::PlayerSongOf(const_cast<PlaySceneMediator*>(this)->engine())) {
        const std::string& named = gameplay::ReplayShelfOf(const_cast<PlaySceneMediator*>(this)->engine()).songDirName;
        r.songDir = named.empty() ? own->chartFile.parent_path().string() : named;
        r.difficultyName = own->difficulty;
    } else {
        r.week = GameConfig::SelectingWeek;
        r.song = GameConfig::SelectingSong;
        r.difficulty = GameConfig::SelectingDifficult;
        if (r.difficulty >= 0 && r.difficulty < static_cast<int>(GameConfig::ListMode.size()))
            r.difficultyName = GameConfig::ListMode[static_cast<std::size_t>(r.difficulty)];
    }
    r.mode = GameConfig::SelectingMode;
    r.tutorial = GameConfig::ShowTutorial();
    engine::Engine& e = const_cast<PlaySceneMediator*>(this)->engine();
    r.judging.judgeAtPress = JudgedAtPress();
    r.judging.musicLeadMs = musicLeadMs_;
    r.judging.scrollSpeed = scrollFactor_;
    r.judging.noFail = noFail_;
    r.judging.downscroll = OptionsOf(e).settings().downscroll;
    r.clock = gameplay::ReplayShelfOf(e).clock;
    r.clock.screenWidth = e.platform().ScreenWidth();
    r.clock.screenHeight = e.platform().ScreenHeight();
    r.events = inputs_;
    return r;
}

void PlaySceneMediator::ShowUnplayable() {
    if (!txtNotice) return;
    txtNotice->text = "This song cannot be played.\n" + chartError + "\nGoing back...";
    txtNotice->gameObject().SetActive(true);
}

}  // namespace gameplay
