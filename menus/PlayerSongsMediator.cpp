#include "menus/PlayerSongsMediator.h"

#include <fmt/format.h>

#include "engine/Engine.h"
#include "gameplay/ChartRating.h"
#include "gameplay/SongReader.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"
#include "menus/Effects.h"
#include "menus/Loader.h"
#include "menus/FreeplayPreview.h"
#include "menus/MenuAudio.h"
#include "menus/Screens.h"
#include "state/GameConfig.h"
#include "state/Utils.h"

using namespace gameplay;

using namespace state;

namespace menus {

using songs::ChoiceFor;
using songs::DisplayText;
using songs::ManifestChart;
using songs::ScoreKey;

std::string PlayerSongsMediator::LastPlayText(const gameplay::PlayerSongPlay& last) {
    return "Last play: " + DisplayText(last.title, 40) + " (" + DisplayText(last.difficulty, 20) + ") " +
           (last.won ? "won" : "lost") + ", score " + std::to_string(last.score);
}

void PlayerSongsMediator::OnEnable() {
    // Whatever was picked before the list opened is not what the next play is.
    auto& selection = gameplay::PlayerSongsOf(engine());
    selection.song.reset();
    if (!txtLastPlay) return;
    txtLastPlay->gameObject().SetActive(selection.lastPlay.has_value());
    if (selection.lastPlay) txtLastPlay->text = LastPlayText(*selection.lastPlay);
}

void PlayerSongsMediator::Update() {
    if (checksStarted_) return;
    checksStarted_ = true;
    StartChartChecks();
}

void PlayerSongsMediator::OnDisable() {
    checksStarted_ = false;
    if (cancelled_) cancelled_->store(true);
    worker_.reset();   // waits out the chart in progress, no more
    cancelled_.reset();
}

void PlayerSongsMediator::StartChartChecks() {
    std::vector<std::pair<std::size_t, songs::SongFolder>> unread;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] && !items[i]->folder.chartsRead) unread.emplace_back(i, items[i]->folder);
    if (unread.empty()) return;
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    // A task runs on the main thread and only while the flag is clear, which OnDisable sets
    // (on the main thread too) before this behaviour can go: `this` is alive whenever it runs.
    worker_ = std::make_unique<engine::WorkerThread>(
        [unread = std::move(unread), cancelled = cancelled_, &queue = engine().mainThread(), this] {
            for (const auto& entry : unread) {
                if (cancelled->load()) return;
                const std::size_t index = entry.first;
                std::string problem = songs::ChartsProblem(entry.second);
                queue.Post([cancelled, index, problem = std::move(problem), this] {
                    if (cancelled->load() || index >= items.size() || !items[index]) return;
                    items[index]->ChartsChecked(problem);
                });
            }
        });
}

void PlayerSongItemMediator::ChartsChecked(const std::string& problem) {
    if (folder.chartsRead) return;
    folder.chartsRead = true;
    folder.problem = problem;
    if (problem.empty()) {
        UpdateView();   // the rating, now that the charts are known to read
        return;
    }
    for (auto* button : {btnDifficulty.Get(), btnPlay.Get()})
        if (button) button->gameObject().SetActive(false);
    if (txtScore) txtScore->text = DisplayText(problem, 44);
}

std::string PlayerSongItemMediator::ChoiceKey(const songs::SongFolder& folder) {
    return std::string(songs::kScoreKeyPrefix) + folder.name + "-Difficulty";
}

void PlayerSongItemMediator::OnEnable() {
    const int stored = engine::PlayerPrefs::GetInt(ChoiceKey(folder), 0);
    if (stored >= 0 && static_cast<std::size_t>(stored) < folder.manifest.charts.size()) chart = static_cast<std::size_t>(stored);
    UpdateView();
}

float PlayerSongItemMediator::Rating() {
    // Read once the worker has checked the charts: never a chart of unknown size on the way in.
    if (!folder.Playable() || !folder.chartsRead || folder.manifest.charts.empty()) return 0;
    ratings_.resize(folder.manifest.charts.size(), -1.0f);
    const std::size_t picked = chart % folder.manifest.charts.size();
    if (ratings_[picked] < 0) {
        const SongReadResult read = SongReader::ReadFromJsonFile(folder.path / folder.manifest.charts[picked].file);
        ratings_[picked] = read ? DifficultyRating(read.song->notes) : 0.0f;
    }
    return ratings_[picked];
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
    if (txtRating) txtRating->text = folder.chartsRead ? fmt::format("Lv {:.2f}", Rating()) : "";
}

void PlayerSongItemMediator::OnDifficultyClick() {
    if (clicked || folder.manifest.charts.empty()) return;
    if (auto* fx = SoundFX::instance.Get()) fx->PlayButton();
    chart = (chart + 1) % folder.manifest.charts.size();
    engine::PlayerPrefs::SetInt(ChoiceKey(folder), static_cast<int>(chart));
    UpdateView();
}

void PlayerSongItemMediator::OnPlayClick() {
    if (clicked) return;
    if (!folder.chartsRead) ChartsChecked(songs::ChartsProblem(folder));   // pressed before the list's check came
    if (!folder.Playable()) return;
    // Only the audio device knows whether it can decode the file; ask before leaving the list.
    if (!engine().Extension<engine::Resources>().LoadAudioFile(folder.path / folder.manifest.music)) {
        if (txtScore) txtScore->text = "The music cannot be played";
        return;
    }
    clicked = true;
    if (auto* preview = FreeplayPreview::Find(engine())) preview->Stop();
    if (auto* fx = SoundFX::instance.Get()) fx->Play();
    if (auto* flicker = Flicker::FindInScene(engine())) flicker->Flick();
    else if (auto* loader = Loader::instance.Get()) loader->Load();
    gameplay::PlayerSongsOf(engine()).song = ChoiceFor(folder, chart % folder.manifest.charts.size());
    GameConfig::SelectingMode = 1;
    GameConfig::SelectingDifficult = 0;
    GameConfig::CurrentReward = 0;
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), state::scene_names::kPlay, kLoadDelay));
}

}  // namespace menus
