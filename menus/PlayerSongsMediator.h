#pragma once
// The freeplay list's section of the player's own songs, after the catalogue's items.
//
//   PlayerSongsMediator     the section: forgets any earlier pick when the list opens, and
//                           says how the last own song ended
//   PlayerSongItemMediator  one song folder: the chart to play (a button that steps through
//                           the folder's difficulties), that chart's best score, Play
//
// Own songs are free: no lock, no price, no video. Their plays touch nothing of the catalogue:
// the scores have keys of their own (songs/SongFolder.h) and the play reports no level and
// shows no ad (gameplay/SongChoice.h).
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/UI.h"
#include "engine/WorkerThread.h"
#include "songs/SongFolder.h"

namespace menus {

class PlayerSongItemMediator;

// The list is drawn from each folder's song.json; the charts, up to 16 of 4 MiB per folder, are
// read on a worker thread while the list is already on screen, and each folder's verdict comes
// back through the main-thread queue: a broken chart greys its row then.
class PlayerSongsMediator final : public engine::Behaviour {
public:
    engine::Ref<engine::Text> txtLastPlay;   // shown when an own song was played before
    std::vector<engine::Ref<PlayerSongItemMediator>> items;   // the playable rows, in list order

    // "Last play: <title> (<difficulty>) won, score <n>"
    static std::string LastPlayText(const gameplay::PlayerSongPlay& last);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;   // the first frame on screen starts the checks

private:
    void StartChartChecks();
    bool checksStarted_ = false;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::unique_ptr<engine::WorkerThread> worker_;
};

class PlayerSongItemMediator final : public engine::Behaviour {
public:
    static constexpr float kLoadDelay = 2.0f;

    engine::Ref<engine::Text> txtScore;
    engine::Ref<engine::Text> txtDifficulty;
    engine::Ref<engine::Button> btnDifficulty, btnPlay;
    engine::Ref<engine::Text> txtRating;   // the picked chart's difficulty rating
    songs::SongFolder folder;
    std::size_t chart = 0;   // the chart picked last for this folder (kept in the store)
    bool clicked = false;

    void OnDifficultyClick();
    void OnPlayClick();
    void UpdateView();
    // The verdict on the folder's charts (empty: all playable); a broken one greys the row.
    void ChartsChecked(const std::string& problem);
    // The picked chart's rating (gameplay/ChartRating.h), read from its file once.
    float Rating();
    // The store's key for the chart picked last: "songs/<folder>-Difficulty".
    static std::string ChoiceKey(const songs::SongFolder& folder);

protected:
    void OnEnable() override;

private:
    std::vector<float> ratings_;   // per chart; negative: not read yet
};

}  // namespace menus
