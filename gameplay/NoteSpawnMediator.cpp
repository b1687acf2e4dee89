#include "gameplay/NoteSpawnMediator.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/SongClock.h"
#include "gameplay/NoteItem.h"
#include "gameplay/NotePool.h"
#include "gameplay/PlayServices.h"
#include "gameplay/SongChoice.h"
#include "state/Catalogue.h"
#include "state/GameConfig.h"
#include "state/Signals.h"
#include "state/Utils.h"

namespace gameplay {

using namespace state;

// The table is shared with the chart generator (state/Catalogue.h), which writes these songs'
// notes early by the same amount.
float NoteSpawnMediator::StartOffset(int week, int songIndex) {
    return static_cast<float>(state::catalogue::StartOffsetMs(week, songIndex));
}

void NoteSpawnMediator::SetData(const Song& newSong) {
    song = newSong;
    listNotes = song.notes;
    moveDuration = song.GetMoveDuration();
}

float NoteSpawnMediator::TravelMs() const { return song.GetTimeStartPlayMusic(screenHeight) * 1000; }

void NoteSpawnMediator::StartSpawn() {
    if (!notePool) notePool = GetComponent<NotePool>();
    if (notePool) notePool->screenHeight = screenHeight;
    startSpawn = true;
    time = 0;
    noteIdx = 0;
    time = PlayStartOffset();
}

float NoteSpawnMediator::PlayStartOffset() const {
    // A player's song has its offset in its note times already.
    return gameplay::PlayerSongOf(engine()) ? 0 : StartOffset(GameConfig::SelectingWeek, GameConfig::SelectingSong);
}

void NoteSpawnMediator::StopSpawn() { startSpawn = false; }

void NoteSpawnMediator::Update() {
    if (!startSpawn) return;
    time = static_cast<float>(engine().Extension<engine::SongClock>().Now() + TravelMs());
    const int count = static_cast<int>(listNotes.size());
    // One note a frame at most: notes due together come out on consecutive frames.
    if (noteIdx < count && time >= listNotes[static_cast<std::size_t>(noteIdx)].time) {
        SpawnNote(listNotes[static_cast<std::size_t>(noteIdx)]);
        noteIdx += 1;
    }
    if (noteIdx >= count) startSpawn = false;
}

void NoteSpawnMediator::SpawnNote(const Note& note) {
    if (note.direct < 0 || note.direct > 3 || !notePool) {
        spdlog::warn("note at {} ms has lane {}, which no lane has; skipped", note.time, note.direct);
        return;
    }
    const float H = screenHeight;
    const float v = song.GetSpeedOnMilisecond(H);
    const float L = note.length * v;
    float T = L > Utils::ConvertHeightWithCurrentScreen(180, H) ? L - Utils::ConvertHeightWithCurrentScreen(90, H) : 0;
    T = std::min(T, H);
    const engine::Transform* spawn = listSpawnTransforms[static_cast<std::size_t>(note.direct)];
    const engine::Vec3 pos = spawn ? spawn->position() : engine::Vec3{};
    NoteItem* item = notePool->SpawnNote(note.direct, note.mustClick, T, pos, T / v, note.time);
    if (!item) return;
    // Its fall began when the clock reached its time, however late this frame is.
    item->Move(moveDuration, [item] { gameplay::ReturnToPool(item->gameObject()); }, note.time - TravelMs());
    if (note.mustClick) Signals::Get<AddNewNoteSignal>().Dispatch(item);
}

}  // namespace gameplay
