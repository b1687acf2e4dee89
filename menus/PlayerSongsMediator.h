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
#include <cstddef>
#include <string>

#include "engine/Object.h"
#include "engine/UI.h"
#include "songs/SongFolder.h"

class PlayerSongsMediator final : public engine::Behaviour {
public:
    engine::Ref<engine::Text> txtLastPlay;   // shown when an own song was played before

    // "Last play: <title> (<difficulty>) won, score <n>"
    static std::string LastPlayText(const play::PlayerSongPlay& last);

protected:
    void OnEnable() override;
};

class PlayerSongItemMediator final : public engine::Behaviour {
public:
    static constexpr float kLoadDelay = 2.0f;

    engine::Ref<engine::Text> txtScore;
    engine::Ref<engine::Text> txtDifficulty;
    songs::SongFolder folder;
    std::size_t chart = 0;
    bool clicked = false;

    void OnDifficultyClick();
    void OnPlayClick();
    void UpdateView();

protected:
    void OnEnable() override { UpdateView(); }
};

