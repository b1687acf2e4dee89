#pragma once
// Object pools: clones of one template, handed out and taken back instead of made and
// destroyed.
//
//   ObjectPool        a component; its template is a builder or a registered prefab path
//     Get(position, rotation, parent)   a clone placed at a world position and z rotation as
//                     the last child of `parent`; a returned clone when one is free, else a new
//     Return(clone)   deactivates it and keeps it for the next Get
//     Prewarm(n)      makes clones ahead of time, inactive
//   PooledObject      put on every clone's root: which pool it came from (ObjectPool::Of)
//
// A clone is built inactive and only activated once it stands where Get put it, so its
// Awake and OnEnable already see their real place. Returning a clone twice, or an object that
// is not one of the pool's clones, changes nothing and logs a warning. Clones belong to the
// tree they were placed in: when that goes (a scene change), so do they, and the pool forgets
// them.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class ObjectPool : public Component {
public:
    // Fills in the clone's root (already made, named `name`): components, children, fields.
    using Builder = std::function<void(GameObject& root)>;

    void SetTemplate(std::string name, Builder build);
    // A template registered with Resources::RegisterPrefab, e.g. "Prefabs/note".
    void SetTemplate(std::string prefabPath);
    bool HasTemplate() const { return build_ != nullptr || !prefabPath_.empty(); }

    // Null (with a logged error) when the pool has no usable template.
    GameObject* Get(Vec3 position, float rotation, Transform* parent);
    template <class T> T* Get(Vec3 position, float rotation, Transform* parent) {
        GameObject* clone = Get(position, rotation, parent);
        return clone ? clone->GetComponent<T>() : nullptr;
    }
    bool Return(GameObject& clone);
    void Prewarm(int count);

    std::size_t CountInactive() const;   // clones waiting for a Get
    std::size_t CountAll() const;        // every living clone
    // The pool a clone came from, or null (not a clone, or its pool is gone).
    static ObjectPool* Of(const GameObject& clone);

private:
    GameObject* Make(Transform* parent);
    GameObject* Take();

    std::string name_;
    Builder build_;
    std::string prefabPath_;
    std::vector<Ref<GameObject>> free_;
    std::vector<Ref<GameObject>> all_;
};

class PooledObject : public Component {
public:
    Ref<ObjectPool> pool;
    bool inPool = false;
};

}  // namespace engine
