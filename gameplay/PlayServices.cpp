#include "gameplay/PlayServices.h"

#include "engine/Pool.h"

namespace play {

bool ReturnToPool(engine::GameObject& clone) {
    engine::ObjectPool* pool = engine::ObjectPool::Of(clone);
    return pool && pool->Return(clone);
}

}  // namespace play
