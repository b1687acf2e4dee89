/*
 * Places a pooled note and prepares it for one chart entry; the caller starts its fall.
 */
#include "gameplay/NotePool.h"

#include "engine/Pool.h"
#include "gameplay/NoteItem.h"

namespace gameplay {

NoteItem* NotePool::SpawnNote(int direct, bool mustClick, float length, engine::Vec3 pos, float duration,
                              float time) {
    if (!pool) pool = GetComponent<engine::ObjectPool>();
    NoteItem* note = pool ? pool->Get<NoteItem>(pos, 0, &transform()) : nullptr;
    // With no pool or no clone the result is null, which callers must check.
    if (!note) return nullptr;
    note->screenHeight = screenHeight;
    note->SetData(direct, mustClick, length, duration, time);
    return note;
}

}  // namespace gameplay
