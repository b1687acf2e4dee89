/*
 * Keeps clones of one template for reuse. Get takes a parked clone if one still lives and
 * otherwise builds one through Make, then places and activates it; Return and Prewarm park clones
 * in free_. Both lists hold Ref handles, so a clone destroyed elsewhere leaves an empty entry that
 * is skipped when taking or counting. The PooledObject mark ties a clone to its pool, and its
 * inPool flag must change together with free_.
 */
#include "engine/Pool.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Resources.h"

namespace engine {

void ObjectPool::SetTemplate(std::string name, Builder build) {
    name_ = std::move(name);
    build_ = std::move(build);
    prefabPath_.clear();
}

// Make tests the builder first, so it has to be cleared for the path to take effect.
void ObjectPool::SetTemplate(std::string prefabPath) {
    prefabPath_ = std::move(prefabPath);
    build_ = nullptr;
}

// Built inside a scope of our own so that the clone is switched off before any of its
// behaviours wakes: Get wakes it once it stands in its place.
GameObject* ObjectPool::Make(Transform* parent) {
    // Handles of destroyed clones are dropped only here, when the list is about to grow.
    std::erase_if(all_, [](const Ref<GameObject>& r) { return !r; });
    Engine::BuildScope scope(engine());
    GameObject* clone = nullptr;
    if (build_) {
        clone = &engine().CreateObject(name_, parent);
        build_(*clone);
    } else if (!prefabPath_.empty()) {
        clone = engine().Extension<Resources>().Instantiate(prefabPath_, parent);
    } else {
        spdlog::error("object pool on '{}' has no template", gameObject().name);
    }
    if (!clone) return nullptr;
    PooledObject& mark = clone->AddComponent<PooledObject>();
    mark.pool = this;
    clone->SetActive(false);
    all_.emplace_back(clone);
    return clone;
}

// The most recently parked clone comes out first; dead handles met on the way are discarded.
GameObject* ObjectPool::Take() {
    while (!free_.empty()) {
        GameObject* clone = free_.back().Get();
        free_.pop_back();
        if (clone) return clone;
    }
    return nullptr;
}

GameObject* ObjectPool::Get(Vec3 position, float rotation, Transform* parent) {
    GameObject* clone = Take();
    if (!clone) clone = Make(parent);
    if (!clone) return nullptr;
    Transform& t = clone->transform;
    if (t.parent() != parent) t.SetParent(parent, false);
    t.SetPosition(position);
    // The requested angle is in world space: 120 under a parent turned by 90 is stored as 30.
    t.localRotation = rotation - (parent ? parent->rotation() : 0);
    // Cleared before activation, so a clone that returns itself from OnEnable is not refused as
    // returned twice.
    clone->GetComponent<PooledObject>()->inPool = false;
    clone->SetActive(true);
    return clone;
}

bool ObjectPool::Return(GameObject& clone) {
    PooledObject* mark = clone.GetComponent<PooledObject>();
    if (!mark || mark->pool.Get() != this) {
        spdlog::warn("object pool on '{}': '{}' is not one of its clones", gameObject().name, clone.name);
        return false;
    }
    if (mark->inPool) {
        spdlog::warn("object pool on '{}': '{}' was returned twice", gameObject().name, clone.name);
        return false;
    }
    // Marked first: whatever its OnDisable sets off sees it as returned, and it only becomes
    // available again once it is fully switched off.
    mark->inPool = true;
    clone.SetActive(false);
    free_.emplace_back(&clone);
    return true;
}

void ObjectPool::Prewarm(int count) {
    for (int i = 0; i < count; ++i) {
        GameObject* clone = Make(&transform());
        // Without a usable template the first failure ends the loop, so the error is not logged
        // count times.
        if (!clone) return;
        clone->GetComponent<PooledObject>()->inPool = true;
        free_.emplace_back(clone);
    }
}

std::size_t ObjectPool::CountInactive() const {
    return static_cast<std::size_t>(std::count_if(free_.begin(), free_.end(), [](const Ref<GameObject>& r) { return static_cast<bool>(r); }));
}

std::size_t ObjectPool::CountAll() const {
    return static_cast<std::size_t>(std::count_if(all_.begin(), all_.end(), [](const Ref<GameObject>& r) { return static_cast<bool>(r); }));
}

ObjectPool* ObjectPool::Of(const GameObject& clone) {
    const PooledObject* mark = clone.GetComponent<PooledObject>();
    return mark ? mark->pool.Get() : nullptr;
}

}  // namespace engine
