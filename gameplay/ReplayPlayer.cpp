/*
 * Walks the replay's events with one forward-only cursor, which Update advances against the song
 * clock and Done compares with the event count.
 */
#include "gameplay/ReplayPlayer.h"

#include "engine/Engine.h"
#include "engine/SongClock.h"
#include "gameplay/PlaySceneMediator.h"

namespace gameplay {

bool ReplayPlayer::Done() const {
    const gameplay::ReplayFile* replay = play ? play->Playback() : nullptr;
    // A missing play or replay also counts as done.
    return !replay || next_ >= replay->events.size();
}

void ReplayPlayer::Update() {
    if (!play || !play->started || play->onSumup) return;
    const gameplay::ReplayFile* replay = play->Playback();
    if (!replay) return;
    const double now = engine().Extension<engine::SongClock>().Now();
    // Stops at the first event still to come: with frameMs 100, 100, 117 and now 110, two go out
    // and the third waits.
    for (; next_ < replay->events.size() && replay->events[next_].frameMs <= now; ++next_) {
        const gameplay::ReplayEvent& event = replay->events[next_];
        down_[static_cast<std::size_t>(event.lane)] = event.down;
        if (event.down) play->PressAtSongTime(event.lane, event.ms);
        else play->LiftAtSongTime(event.lane, event.ms);
    }
    // After the loop, so a lane pressed this frame is held at once, and one pressed and lifted
    // within it is not.
    for (int lane = 0; lane < 4; ++lane)
        if (down_[static_cast<std::size_t>(lane)]) play->OnClicking(lane);
}

}  // namespace gameplay
