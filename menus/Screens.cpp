/*
 * Handles the start screen, the mode select screen and the story screen, which move on by starting
 * a coroutine that loads the next scene. The player's choices travel between scenes in
 * GameConfig's static members, while unlocks and best scores are read from PlayerPrefs. The start
 * screen has to run first, because it loads the coin balance and the tutorial flag that later
 * screens take from GameConfig. The story screen pages through weeks and difficulties on its own
 * copies and writes them back when a run starts.
 */
#include "menus/Screens.h"

#include <spdlog/spdlog.h>

#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "menus/Effects.h"
#include "menus/MenuAudio.h"
#include "platform/services/AnalyticsSink.h"
#include "state/GameConfig.h"
#include "state/Utils.h"

using namespace state;

namespace menus {

namespace {

constexpr const char* kInstallEvent = "install_custom";

// a + b wrapped into [0, count), for any step.
int Wrap(int value, int step, int count) {
    // An empty list has no index to wrap to, and a remainder by 0 is undefined, so the answer is
    // 0.
    if (count <= 0) return 0;
    // In C++ the remainder takes the sign of the dividend, so a step back from the first entry
    // needs the correction: Wrap(0, -1, 4) has a sum of -1 and gives 3, while Wrap(3, 1, 4) gives
    // 0 directly.
    const int sum = (value + step) % count;
    return sum < 0 ? sum + count : sum;
}

void Show(const engine::Component* component, bool shown) {
    if (component) component->gameObject().SetActive(shown);
}

void SetText(engine::Text* label, std::string text) {
    if (label) label->text = std::move(text);
}

void SetSprite(engine::Image* image, const std::vector<const engine::Sprite*>& sprites, int index) {
    if (!image || sprites.empty()) return;
    image->sprite = sprites[static_cast<std::size_t>(index) % sprites.size()];
}

std::string Trim(const std::string& text) {
    const char* space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    // Empty text, or text of nothing but white space, ends here, so the search from the back below
    // is sure to find a character.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

void FlickScene(engine::Engine& engine) {
    if (auto* flicker = Flicker::FindInScene(engine)) flicker->Flick();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void StartSceneMediator::Awake() {
    if (ver) ver->text = engine().app().version;
    engine().time().SetVSyncCount(0);
    engine().time().SetTargetFrameRate(kMenuFrameRate);
    // The screen never sleeps: the desktop window keeps the screen saver off for as long as
    // it is open.
    engine::PlayerPrefs::SetInt(GameConfig::SongUnlockKey(GameConfig::ListSong.at(0).at(0)), 1);
    // Balance and flag are loaded before StartRoutine starts, which picks its scene by the
    // tutorial setting; Coin is the copy that later screens show and pay into.
    GameConfig::Coin = engine::PlayerPrefs::GetInt(StoredKey::Coin, StoredKey::CoinDefault);
    GameConfig::_showTutorial = engine::PlayerPrefs::GetInt(StoredKey::ShowTutorial, StoredKey::ShowTutorialDefault);
    StartCoroutine(StartRoutine());
}

engine::Routine StartSceneMediator::StartRoutine() {
    // Nothing below runs until the flag reads true; the wait gives the frames back to the engine,
    // so the screen goes on drawing.
    co_await engine::WaitUntil{[] { return GameConfig::FirebaseReady.load(); }};
    if (engine::PlayerPrefs::GetInt(StoredKey::Install, StoredKey::InstallDefault) == 0) {
        if (analytics) analytics->LogEvent(kInstallEvent);
        else spdlog::info("analytics: no sink, {} not sent", kInstallEvent);
        // Written whether or not a sink took the event, so a later start does not report the
        // install again.
        engine::PlayerPrefs::SetInt(StoredKey::Install, 1);
    }
    co_await engine::WaitForSeconds{kHoldSeconds};
    const char* scene = state::scene_names::kSelectMode;
    if (GameConfig::ShowTutorial()) {
        // The tutorial is played on the first song of the first week at the first difficulty,
        // whatever was selected before.
        GameConfig::SelectingWeek = GameConfig::SelectingSong = GameConfig::SelectingDifficult = 0;
        scene = state::scene_names::kPlay;
    }
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), scene, kLoadDelay));
}

// ---------------------------------------------------------------------------------------------
void SelectModeMediator::OnEnable() { SetText(txtCoin.Get(), Utils::MoneyConvert(GameConfig::Coin)); }

void SelectModeMediator::Choose(const char* sceneName) {
    if (auto* sound = SoundFX::instance.Get()) sound->Play();
    FlickScene(engine());
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), sceneName, kLoadDelay));
}

void SelectModeMediator::OnStoryModeClick() {
    // The difficulty is left alone, so the story screen opens at week 0 but keeps the difficulty
    // chosen last.
    GameConfig::SelectingWeek = 0;
    GameConfig::SelectingSong = 0;
    Choose(state::scene_names::kStoryMode);
}

void SelectModeMediator::OnFreeplayClick() { Choose(state::scene_names::kFreeplay); }

void SelectModeMediator::OnBackKey() {
    if (!quitDialog || QuitAsked()) return;
    if (auto* sound = SoundFX::instance.Get()) sound->PlayButton();
    quitDialog->SetActive(true);
}

bool SelectModeMediator::QuitAsked() const { return quitDialog && quitDialog->activeSelf(); }

void SelectModeMediator::OnQuitClick() { engine().RequestQuit(); }

void SelectModeMediator::OnStayClick() {
    if (auto* sound = SoundFX::instance.Get()) sound->PlayButton();
    if (quitDialog) quitDialog->SetActive(false);
}

void SelectModeMediator::OnOptionsClick() {
    if (auto* sound = SoundFX::instance.Get()) sound->PlayButton();
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), state::scene_names::kOptions, 0));
}

// ---------------------------------------------------------------------------------------------
void SelectSongStoryModeMediator::OnEnable() {
    // Working copies: paging changes these two and not GameConfig, so going back leaves the
    // earlier selection as it was.
    week = GameConfig::SelectingWeek;
    diff = GameConfig::SelectingDifficult;
    ShowWeek();
    ShowMode();
    // Mode 0 marks a story run; SumupMediator goes by it for the score it shows, the next song and
    // the menu to return to.
    GameConfig::SelectingMode = 0;
}

void SelectSongStoryModeMediator::ShowWeek() {
    const int weeks = static_cast<int>(GameConfig::ListWeek.size());
    // A selection left outside the catalogue (never by the game itself) shows week 0.
    if (week < 0 || week >= weeks) week = Wrap(week, 0, weeks);
    const std::string& title = GameConfig::ListWeek[static_cast<std::size_t>(week)];
    SetText(txtWeek.Get(), title);
    SetText(txtScore.Get(), "Score: " + std::to_string(engine::PlayerPrefs::GetInt(
                                            GameConfig::WeekScoreKey(title), StoredKey::ScoreDefault)));
    SetSprite(imgBg.Get(), listSpriteBg, week);
    SetSprite(imgDisc.Get(), listSpriteDics, week);
    std::string songs;
    for (const std::string& song : GameConfig::ListSong[static_cast<std::size_t>(week)]) songs += song + "\n";
    SetText(txtListSong.Get(), Trim(songs));
    const int unlocked = engine::PlayerPrefs::GetInt(GameConfig::WeekUnlockKey(title), StoredKey::UnlockDefault);
    // Exactly 1 shows the start button and exactly 0 the warning; another stored value would show
    // neither.
    Show(btnStart.Get(), unlocked == 1);
    Show(txtWarning.Get(), unlocked == 0);
}

void SelectSongStoryModeMediator::ShowMode() {
    const int modes = static_cast<int>(GameConfig::ListMode.size());
    if (diff < 0 || diff >= modes) diff = Wrap(diff, 0, modes);
    SetText(txtMode.Get(), GameConfig::ListMode[static_cast<std::size_t>(diff)]);
}

void SelectSongStoryModeMediator::OnChangeWeekClick(int value) {
    week = Wrap(week, value, static_cast<int>(GameConfig::ListWeek.size()));
    ShowWeek();
    if (auto* sound = SoundFX::instance.Get()) sound->PlayScroll();
}

void SelectSongStoryModeMediator::OnChangeModeClick(int value) {
    diff = Wrap(diff, value, static_cast<int>(GameConfig::ListMode.size()));
    ShowMode();
    if (auto* sound = SoundFX::instance.Get()) sound->PlayScroll();
}

void SelectSongStoryModeMediator::OnStartClick() {
    if (auto* sound = SoundFX::instance.Get()) sound->Play();
    FlickScene(engine());
    GameConfig::SelectingWeek = week;
    GameConfig::SelectingSong = 0;
    GameConfig::SelectingDifficult = diff;
    // Sums left from an earlier run would otherwise be carried on: ShowWin shows CurrentWeekScore
    // in story mode and takes the coins to pay from CurrentReward.
    GameConfig::CurrentWeekScore = 0;
    GameConfig::CurrentReward = 0;
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), state::scene_names::kPlay, kStartDelay));
}

void SelectSongStoryModeMediator::OnBackClick() {
    if (auto* sound = SoundFX::instance.Get()) sound->PlayButton();
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), state::scene_names::kSelectMode, 0));
}

}  // namespace menus
