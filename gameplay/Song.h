#pragma once
// Song and Note: one chart as the play screen uses it.
//
//   Note                   one arrow: due time, lane, hold length, who plays it
//   Song                   the song-wide values and every Note in ascending time
//   Song::GetMoveDuration        seconds a note takes for its whole travel (2 x H)
//   Song::GetSpeedOnMilisecond   layout units per millisecond for screen height H
//   Song::GetTimeStartPlayMusic  seconds between starting the spawner and the music
//   Song::HasUsableSpeed         the playable-chart rule: a finite speed above 0 whose notes
//                                arrive in finite time
//
// SongReader (SongReader.h) builds a Song; nothing changes it afterwards. H is the reference
// screen height of the current screen; the caller passes it so that this record stays free of
// any engine or screen query.
#include <cmath>
#include <string>
#include <vector>

#include "gameplay/Judging.h"

namespace gameplay {

struct Note {
    float time = 0;          // ms on the music's clock at which the note is due at the hit line
    int direct = 0;          // lane: 0 left, 1 down, 2 up, 3 right
    float length = 0;        // hold length in ms; 0 for a tapped note
    bool mustClick = false;  // true: the player must hit it; false: the opponent plays it
};

struct Song {
    // The speed at which a note's whole travel takes exactly one second.
    static constexpr float DEFAULT_SPEED = 3.4f;

    int mustClickNote = 0;     // notes with mustClick true
    std::string song;          // title as written in the chart
    bool needsVoices = false;
    float speed = 0;           // the chart's scroll speed / 10
    int bpm = 0;
    std::vector<Note> notes;   // ascending time

    // Each value is computed in single precision in this order, so that the spawner and the
    // countdown agree to the last bit on when a note meets the hit line. A speed of 0 or less
    // gives infinite or negative values; the reader does not reject such charts.
    float GetMoveDuration() const { return DEFAULT_SPEED / speed; }
    float GetSpeedOnMilisecond(float screenHeight) const {
        return (screenHeight + screenHeight) / (GetMoveDuration() * 1000.0f);
    }
    // The note travels from its spawn point (local height 0) to the hit line (kHitLine - H).
    float GetTimeStartPlayMusic(float screenHeight) const {
        return (screenHeight - gameplay::kHitLine) / GetSpeedOnMilisecond(screenHeight) / 1000.0f;
    }
    // Speed 0 makes the notes' travel, and so the music's start, endless; a play of any other
    // chart could never start either. Every place that decides whether a chart can be played
    // asks this.
    bool HasUsableSpeed() const { return std::isfinite(speed) && speed > 0 && std::isfinite(GetMoveDuration()); }
};

}  // namespace gameplay
