#pragma once
// Game objects, their transforms and their components.
//
//   ObjectHandle      index + generation of a live object; stale once the object is destroyed
//   ObjectRegistry    the table handles resolve against (owned by the Engine)
//   Transform         local position / scale / z rotation, parent, children in sibling order
//   GameObject        name, tag, active flags, a Transform, components
//   Component         something attached to one object; reaches the Engine through it
//   Behaviour         a component with lifecycle hooks (Awake, OnEnable, Start, Update, ...),
//                     routines and delayed member calls
//   Ref<T>            a handle to an object, a component or a transform that reads null once
//                     its object is gone
//
// Lifecycle of a Behaviour, owned here and never by the hooks themselves:
//   Awake      once, the first time its object is active in the hierarchy
//   OnEnable   each time it becomes enabled while its object is active in the hierarchy
//   Start      once, before its first FixedUpdate/Update, at the start of the frame after
//              it was added (so a behaviour added during a frame starts next frame)
//   OnDisable  each time it stops being enabled-and-active (also on destroy)
//   OnDestroy  once, when its object is destroyed, if Awake ran
// Hooks run only on real transitions: enabling an enabled behaviour does nothing.
//
// Objects are made with Engine::CreateObject and destroyed with Engine::Destroy, which takes
// effect at the end of the current pass. Activation changes take effect at once.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Math.h"
#include "engine/Platform.h"
#include "engine/Routine.h"

namespace engine {

class Engine;
class GameObject;
class Component;
class Behaviour;
class Collider2D;   // engine/Physics.h
class Scene;
class IRenderable;
class IRenderScope;

// ---------------------------------------------------------------------------------------------
struct ObjectHandle {
    std::uint32_t index = 0, generation = 0;   // generation 0 = none
    constexpr explicit operator bool() const { return generation != 0; }
    constexpr bool operator==(const ObjectHandle&) const = default;
};

class ObjectRegistry {
public:
    bool IsAlive(ObjectHandle handle) const {
        return handle.generation != 0 && handle.index < slots_.size() &&
               slots_[handle.index].generation == handle.generation;
    }
    GameObject* Find(ObjectHandle handle) const {
        return IsAlive(handle) ? slots_[handle.index].object : nullptr;
    }
    std::size_t LiveCount() const { return slots_.size() - free_.size(); }

private:
    friend class Engine;
    ObjectHandle Add(GameObject* object);
    void Remove(ObjectHandle handle);

    struct Slot {
        GameObject* object = nullptr;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

// ---------------------------------------------------------------------------------------------
// Positions are layout units, y up. z is a plain depth offset: it adds down the tree and is
// not scaled (notes carry a z scale of 0).
class Transform {
public:
    Vec3 localPosition;
    Vec3 localScale{1, 1, 1};
    float localRotation = 0;   // degrees about z, counter-clockwise

    GameObject& gameObject() const { return *owner_; }
    Transform* parent() const { return parent_; }
    Transform& root();
    // keepWorldPosition: the world position, rotation and scale stay as they are and the
    // local values change; otherwise the local values are kept.
    void SetParent(Transform* parent, bool keepWorldPosition = true);
    bool IsChildOf(const Transform& ancestor) const;   // true for itself

    std::size_t childCount() const { return children_.size(); }
    Transform* GetChild(std::size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    std::span<Transform* const> children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);   // clamped to the valid range
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A direct child by name, or a path of names separated by '/' ("Panel/Button").
    Transform* Find(std::string_view path) const;

    // World space.
    Vec3 position() const;
    void SetPosition(Vec3 world);
    float rotation() const;          // degrees
    Vec3 lossyScale() const;
    Affine2 LocalToWorld() const;
    Affine2 LocalMatrix() const;
    Vec2 TransformPoint(Vec2 local) const;
    Vec2 InverseTransformPoint(Vec2 world) const;

private:
    friend class GameObject;
    friend class Engine;
    explicit Transform(GameObject* owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

// ---------------------------------------------------------------------------------------------
class Component {
public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    Engine& engine() const;
    // Plain components are always enabled; Behaviour adds SetEnabled.
    bool enabled() const { return enabled_; }

    template <class T> T* GetComponent() const;

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class Behaviour;
    friend class Engine;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
};

// ---------------------------------------------------------------------------------------------
class Behaviour : public Component {
public:
    // The lifecycle's public face: both call the hooks only on a real transition.
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    bool started() const { return started_; }

    // Runs the routine at once up to its first wait; it then resumes once per frame after
    // Update. A routine cannot start on an inactive object (logged, invalid handle).
    // Routines end when the object is deactivated or destroyed.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(RoutineHandle routine);   // a finished or invalid handle is ignored
    void StopAllCoroutines();
    bool IsRunning(RoutineHandle routine) const;

    // A member call after `delaySeconds` of scaled time, known by `name` for CancelInvoke.
    // Invokes keep going while the object is inactive and end when it is destroyed.
    template <class T> void Invoke(std::string_view name, void (T::*method)(), float delaySeconds);
    template <class T> void InvokeRepeating(std::string_view name, void (T::*method)(), float delaySeconds,
                                            float repeatSeconds);
    void CancelInvoke();
    void CancelInvoke(std::string_view name);
    bool IsInvoking() const;
    bool IsInvoking(std::string_view name) const;

protected:
    Behaviour() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    // Left alone, Update and FixedUpdate take the behaviour off their pass after one call,
    // so an override must not call them.
    virtual void Update() { skipUpdate_ = true; }
    virtual void FixedUpdate() { skipFixedUpdate_ = true; }
    virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
    virtual void OnTriggerExit2D(Collider2D& /*other*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnDestroy() {}

private:
    friend class Engine;
    friend class GameObject;
    friend class RoutineRunner;
    void Refresh();   // brings the hook state in line with enabled + active + destroyed
    void ScheduleInvoke(std::string_view name, InvokeScheduler::Thunk thunk, const void* method,
                        std::size_t methodSize, float delay, float repeat);

    bool awake_ = false;
    bool running_ = false;    // OnEnable delivered, OnDisable not yet
    bool started_ = false;
    bool destroyed_ = false;
    bool deferred_ = false;   // built inside a BuildScope: hooks wait for its end
    bool skipUpdate_ = false;
    bool skipFixedUpdate_ = false;
    std::uint32_t routineCount_ = 0;   // routines running on this behaviour
};

// ---------------------------------------------------------------------------------------------
class GameObject {
public:
    std::string name;
    std::string tag = "Untagged";
    Transform transform{this};

    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Engine& engine() const { return *engine_; }
    ObjectHandle handle() const { return handle_; }
    Scene* scene() const;   // the scene of its root
    bool CompareTag(std::string_view t) const { return tag == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    // Destroy was called; the object goes at the end of the pass.
    bool IsDestroying() const { return destroying_; }

    // Behaviours get Awake/OnEnable here at once when the object is active (after the
    // BuildScope when one is open) and Start at the start of the next frame.
    template <class T, class... Args> T& AddComponent(Args&&... args);
    template <class T> T* GetComponent() const;
    // Depth first from this object; inactive objects are skipped unless includeInactive.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    template <class F> void ForEachComponent(F&& visit) const {
        for (const auto& c : components_) visit(*c);
    }

    // For the trigger areas: calls the hook of every behaviour of this object, enabled or
    // not, active or not (a behaviour decides what an exit while inactive means).
    void SendTriggerEnter2D(Collider2D& other);
    void SendTriggerExit2D(Collider2D& other);

    std::span<IRenderable* const> renderables() const { return renderables_; }
    std::span<IRenderScope* const> renderScopes() const { return renderScopes_; }

private:
    friend class Engine;
    friend class Transform;
    friend class SceneManager;
    GameObject(Engine& engine, std::string objectName);
    Component& Attach(std::unique_ptr<Component> component);
    void UpdateHierarchyActive();   // recomputes activeInHierarchy below and refreshes behaviours
    template <class T> static void CollectInChildren(const GameObject& o, std::vector<T*>& out, bool includeInactive);

    Engine* engine_;
    ObjectHandle handle_;
    Scene* scene_ = nullptr;   // roots only
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroying_ = false;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<IRenderable*> renderables_;
    std::vector<IRenderScope*> renderScopes_;
};

// ---------------------------------------------------------------------------------------------
// A reference that cannot dangle: Get() is null once the target's object has been destroyed.
// Components live as long as their object, so the object's handle covers them.
inline const GameObject& OwnerOf(const GameObject& o) { return o; }
inline const GameObject& OwnerOf(const Component& c) { return c.gameObject(); }
inline const GameObject& OwnerOf(const Transform& t) { return t.gameObject(); }
const ObjectRegistry& RegistryOf(const GameObject& o);

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Set(target); }
    Ref(T& target) { Set(&target); }

    T* Get() const { return registry_ && registry_->IsAlive(handle_) ? target_ : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    void Reset() { *this = Ref(); }
    ObjectHandle handle() const { return handle_; }
    // Two refs to the same target compare equal even after it is gone.
    bool operator==(const Ref& other) const { return target_ == other.target_ && handle_ == other.handle_; }

private:
    void Set(T* target) {
        if (!target) return;
        const GameObject& owner = OwnerOf(*target);
        target_ = target;
        handle_ = owner.handle();
        registry_ = &RegistryOf(owner);
    }
    T* target_ = nullptr;
    ObjectHandle handle_;
    const ObjectRegistry* registry_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Templates

template <class T> T* Component::GetComponent() const { return owner_->GetComponent<T>(); }

template <class T, class... Args> T& GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a Component type");
    return static_cast<T&>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
}

template <class T> T* GameObject::GetComponent() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform.children())
        if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> void GameObject::CollectInChildren(const GameObject& o, std::vector<T*>& out, bool includeInactive) {
    if (!includeInactive && !o.activeInHierarchy_) return;
    for (const auto& c : o.components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* child : o.transform.children()) CollectInChildren(child->gameObject(), out, includeInactive);
}

template <class T> void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    out.clear();
    CollectInChildren(*this, out, includeInactive);
}

template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(*this, out, includeInactive);
    return out;
}

template <class T> T* GameObject::GetComponentInParent() const {
    for (const Transform* t = &transform; t; t = t->parent())
        if (auto* found = t->gameObject().GetComponent<T>()) return found;
    return nullptr;
}

template <class T>
void Behaviour::Invoke(std::string_view name, void (T::*method)(), float delaySeconds) {
    InvokeRepeating<T>(name, method, delaySeconds, -1.0f);
}

template <class T>
void Behaviour::InvokeRepeating(std::string_view name, void (T::*method)(), float delaySeconds, float repeatSeconds) {
    static_assert(std::is_base_of_v<Behaviour, T>, "Invoke calls a member of a Behaviour");
    using Method = void (T::*)();
    static_assert(sizeof(Method) <= InvokeScheduler::kMethodStorage, "member pointer too large");
    InvokeScheduler::Thunk thunk = [](Behaviour& target, const void* storage) {
        Method m;
        std::memcpy(&m, storage, sizeof m);
        (static_cast<T&>(target).*m)();
    };
    ScheduleInvoke(name, thunk, &method, sizeof method, delaySeconds, repeatSeconds);
}

}  // namespace engine
