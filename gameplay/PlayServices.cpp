/*
 * Maps the judging rule's text form to its enum, and hands pooled clones back through the pool
 * that engine::ObjectPool::Of finds.
 */
#include "gameplay/PlayServices.h"

#include "engine/Pool.h"

namespace gameplay {

bool JudgeRule::Set(std::string_view name) {
    if (name == "press") judgeAt = JudgeAt::Press;
    else if (name == "frame") judgeAt = JudgeAt::Frame;
    else return false;
    return true;
}

bool ReturnToPool(engine::GameObject& clone) {
    engine::ObjectPool* pool = engine::ObjectPool::Of(clone);
    return pool && pool->Return(clone);
}

}  // namespace gameplay
