#pragma once
// NotePool: hands out note objects from an object pool and sets them up.
#include "engine/Math.h"
#include "engine/Object.h"

namespace gameplay {

class NoteItem;
}  // namespace gameplay

namespace engine {
class ObjectPool;
}

namespace gameplay {

class NotePool : public engine::Behaviour {
public:
    engine::ObjectPool* pool = nullptr;   // on this object; clones the note template
    float screenHeight = 1366.0f;         // H of the play, handed to every note it sets up

    // A note at world position `pos` (no rotation), a child of this object keeping that
    // position, prepared with SetData.
    NoteItem* SpawnNote(int direct, bool mustClick, float length, engine::Vec3 pos, float duration, float time);
};

}  // namespace gameplay
