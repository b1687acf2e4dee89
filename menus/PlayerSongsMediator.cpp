#include "menus/PlayerSongsMediator.h"

#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"
#include "menus/Effects.h"
#include "menus/Loader.h"
#include "menus/MenuAudio.h"
#include "menus/Screens.h"
#include "state/GameConfig.h"
#include "state/Utils.h"

using songs::ChoiceFor;
using songs::DisplayText;
using songs::ManifestChart;
using songs::ScoreKey;

std::string PlayerSongsMediator::LastPlayText(const play::PlayerSongPlay& last) {
    return "Last play: " + DisplayText(last.title, 40) + " (" + DisplayText(last.difficulty, 20) + ") " +
           (last.won ? "won" : "lost") + ", score " + std::to_string(last.score);
}

void PlayerSongsMediator::OnEnable() {
    // Whatever was picked before the list opened is not what the next play is.
    auto& selection = play::PlayerSongsOf(engine());
    selection.song.reset();
    if (!txtLastPlay) return;
    txtLastPlay->gameObject().SetActive(selection.lastPlay.has_value());
    if (selection.lastPlay) txtLastPlay->text = LastPlayText(*selection.lastPlay);
}

void PlayerSongItemMediator::UpdateView() {
    if (!folder.Playable() || folder.manifest.charts.empty()) return;
    const ManifestChart& picked = folder.manifest.charts[chart % folder.manifest.charts.size()];
    // A pointer shows that the button steps on to another chart.
    if (txtDifficulty)
        txtDifficulty->text = DisplayText(picked.difficulty, 14) + (folder.manifest.charts.size() > 1 ? " \u25B8" : "");
    if (txtScore)
        txtScore->text = "Best: " + std::to_string(engine::PlayerPrefs::GetInt(ScoreKey(folder, picked.difficulty),
                                                                                StoredKey::ScoreDefault));
}

void PlayerSongItemMediator::OnDifficultyClick() {
    if (clicked || folder.manifest.charts.empty()) return;
    if (auto* fx = SoundFX::instance.Get()) fx->PlayButton();
    chart = (chart + 1) % folder.manifest.charts.size();
    UpdateView();
}

void PlayerSongItemMediator::OnPlayClick() {
    if (clicked || !folder.Playable()) return;
    // Only the audio device knows whether it can decode the file; ask before leaving the list.
    if (!engine().Extension<engine::Resources>().LoadAudioFile(folder.path / folder.manifest.music)) {
        if (txtScore) txtScore->text = "The music cannot be played";
        return;
    }
    clicked = true;
    if (auto* fx = SoundFX::instance.Get()) fx->Play();
    if (auto* flicker = Flicker::FindInScene(engine())) flicker->Flick();
    else if (auto* loader = Loader::instance.Get()) loader->Load();
    play::PlayerSongsOf(engine()).song = ChoiceFor(folder, chart % folder.manifest.charts.size());
    GameConfig::SelectingMode = 1;
    GameConfig::SelectingDifficult = 0;
    GameConfig::CurrentReward = 0;
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), scene_names::kPlay, kLoadDelay));
}

