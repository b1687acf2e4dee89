#pragma once
// NoteSpawnMediator: the spawn clock that turns chart notes into falling notes.
//
// The clock counts milliseconds of scaled time from StartSpawn (beginning at the song's start
// offset) and spawns the next chart note once the clock has reached its time, at most one a
// frame. A note spawned at clock time t meets the hit line when the music, started one music
// start delay after the clock, plays t.
#include <array>
#include <vector>

#include "engine/Object.h"
#include "gameplay/Song.h"

class NotePool;

class NoteSpawnMediator : public engine::Behaviour {
public:
    std::array<engine::Transform*, 4> listSpawnTransforms{};   // per lane, at height 0
    std::vector<Note> listNotes;
    float moveDuration = 0;   // seconds
    NotePool* notePool = nullptr;
    bool startSpawn = false;
    float time = 0;           // ms
    int noteIdx = 0;
    Song song;

    void SetData(const Song& song);
    void StartSpawn();
    void StopSpawn();

    // The start offset (ms) of a song by its place in the catalogue.
    static float StartOffset(int week, int song);

protected:
    void Update() override;

private:
    void SpawnNote(const Note& note);
};
