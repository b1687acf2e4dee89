#pragma once
// NoteSpawnMediator: the spawn clock that turns chart notes into falling notes.
//
// The spawn clock is the song clock (engine/SongClock.h) plus the notes' travel time from the
// spawn points to the hit line, so it reads the song's start offset when the play controller
// starts the spawner, and a note spawned at clock time t meets the hit line at song time t.
// It spawns the next chart note once the clock has reached its time, at most one a frame; a
// note let out a frame or more late starts its fall as of its own time, so it stands where it
// would have been.
#include <array>
#include <vector>

#include "engine/Object.h"
#include "gameplay/Song.h"

namespace gameplay {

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
    // The reference screen height H of the play, set by the play controller with the song:
    // one height for the whole play, whatever the window does meanwhile.
    float screenHeight = 1366.0f;

    void SetData(const Song& song);
    void StartSpawn();
    void StopSpawn();

    // The start offset (ms) of a song by its place in the catalogue.
    static float StartOffset(int week, int song);
    // The start offset of the song being played (0 for a player's own song).
    float PlayStartOffset() const;
    // Milliseconds a note travels from its spawn point to the hit line.
    float TravelMs() const;

protected:
    void Update() override;

private:
    void SpawnNote(const Note& note);
};

}  // namespace gameplay
