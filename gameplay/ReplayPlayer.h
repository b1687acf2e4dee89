#pragma once
// ReplayPlayer: the input source of a play screen that plays a replay back (gameplay/Replay.h).
// A behaviour beside the play controller, where an autoplay source would sit: every frame it
// hands over the replay's presses and lifts whose frame has come (the first frame whose song
// time reaches the one they were handled in), each at its own song time, then holds the lanes
// that are down, as the keys and the autoplay do.
#include <array>
#include <cstddef>

#include "engine/Object.h"

namespace gameplay {

class PlaySceneMediator;

class ReplayPlayer : public engine::Behaviour {
public:
    engine::Ref<PlaySceneMediator> play;
    // Every event has been handed over.
    bool Done() const;

protected:
    void Update() override;

private:
    std::size_t next_ = 0;
    std::array<bool, 4> down_{};
};

}  // namespace gameplay
