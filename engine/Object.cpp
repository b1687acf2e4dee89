// Objects, transforms and the behaviour lifecycle.
//
// The lifecycle is one function, Behaviour::Refresh: it compares what the hooks have been told
// (awake_, running_) with what is true now (enabled, active in the hierarchy, destroyed) and
// calls the one hook that closes the gap. Every change (SetEnabled, SetActive, SetParent,
// Destroy, the end of a BuildScope) just calls Refresh on the behaviours it touched, so a hook
// that changes state again from inside itself is handled by the same rule.
#include "engine/Object.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Engine.h"
#include "engine/Render.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
ObjectHandle ObjectRegistry::Add(GameObject* object) {
    std::uint32_t index;
    // A freed slot is reused before the table grows. Its generation moved on in Remove, so handles
    // to the former occupant no longer match: the first object gets {0, 1}, and after its removal
    // the next one gets {0, 2}.
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].object = object;
    return {index, slots_[index].generation};
}

void ObjectRegistry::Remove(ObjectHandle handle) {
    // A stale or empty handle stops here. Going on would push the same index to free_ twice, and
    // two later objects would share one slot.
    if (!IsAlive(handle)) return;
    Slot& slot = slots_[handle.index];
    slot.object = nullptr;
    if (++slot.generation == 0) slot.generation = 1;   // 0 means "no object"
    free_.push_back(handle.index);
}

const ObjectRegistry& RegistryOf(const GameObject& o) { return o.engine().objects(); }

// ---------------------------------------------------------------------------------------------
namespace {

Affine2 Compose(const Affine2& a, const Affine2& b) {   // a after b
    return {a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
            a.m10 * b.m00 + a.m11 * b.m10, a.m10 * b.m01 + a.m11 * b.m11,
            a.m00 * b.tx + a.m01 * b.ty + a.tx, a.m10 * b.tx + a.m11 * b.ty + a.ty};
}

// Returns false and leaves `out` untouched when the matrix flattens the plane, as a scale of 0 on
// x or y does; callers need their own fallback.
bool Invert(const Affine2& m, Affine2& out) {
    const float det = m.m00 * m.m11 - m.m01 * m.m10;
    if (std::fabs(det) < 1e-12f) return false;
    const float inv = 1.0f / det;
    out.m00 = m.m11 * inv;
    out.m01 = -m.m01 * inv;
    out.m10 = -m.m10 * inv;
    out.m11 = m.m00 * inv;
    // The inverse has to send m's translation back to the origin, so this uses the linear part
    // just computed above and must come after it.
    out.tx = -(out.m00 * m.tx + out.m01 * m.ty);
    out.ty = -(out.m10 * m.tx + out.m11 * m.ty);
    return true;
}

// A zero divisor gives back `a` unchanged, so a parent scale of 0 cannot put infinity or NaN into
// a child's localScale.
float Divide(float a, float b) { return b != 0 ? a / b : a; }

}  // namespace

// Scales first, then rotates, then translates. With a scale of (2, 1) and 90 degrees, the local
// point (1, 0) becomes (2, 0), then (0, 2), before localPosition is added. z plays no part.
Affine2 Transform::LocalMatrix() const {
    const float radians = localRotation * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    return {c * localScale.x, -s * localScale.y, s * localScale.x, c * localScale.y, localPosition.x, localPosition.y};
}

Affine2 Transform::LocalToWorld() const {
    Affine2 m = LocalMatrix();
    // Each ancestor is applied on the outside of what has been gathered so far. Nothing is cached,
    // so the result follows the current local values at the cost of one product per ancestor.
    for (const Transform* p = parent_; p; p = p->parent_) m = Compose(p->LocalMatrix(), m);
    return m;
}

Vec2 Transform::TransformPoint(Vec2 local) const { return LocalToWorld().Apply(local); }

// Undoes LocalToWorld. If a scale of 0 in the chain makes that impossible, the world point comes
// back as it was.
Vec2 Transform::InverseTransformPoint(Vec2 world) const {
    Affine2 inverse;
    return Invert(LocalToWorld(), inverse) ? inverse.Apply(world) : world;
}

Vec3 Transform::position() const {
    // Only the parent's matrix is needed: an object's own rotation and scale do not move its
    // origin.
    const Vec2 xy = parent_ ? parent_->TransformPoint(localPosition.xy()) : localPosition.xy();
    float z = 0;
    for (const Transform* t = this; t; t = t->parent_) z += t->localPosition.z;
    return {xy.x, xy.y, z};
}

void Transform::SetPosition(Vec3 world) {
    if (!parent_) {
        localPosition = world;
        return;
    }
    // Solves for the local values that make position() return `world`; under a parent that cannot
    // be inverted, the world xy is stored as local xy instead.
    const Vec2 xy = parent_->InverseTransformPoint(world.xy());
    localPosition = {xy.x, xy.y, world.z - parent_->position().z};
}

// A plain sum up the chain, not wrapped to one turn: 270 under 180 reads 450.
float Transform::rotation() const {
    float r = 0;
    for (const Transform* t = this; t; t = t->parent_) r += t->localRotation;
    return r;
}

// Multiplies the local scales axis by axis and ignores rotation, so below a rotated parent with
// unequal x and y scale it only approximates the true extent.
Vec3 Transform::lossyScale() const {
    Vec3 s{1, 1, 1};
    for (const Transform* t = this; t; t = t->parent_)
        s = {s.x * t->localScale.x, s.y * t->localScale.y, s.z * t->localScale.z};
    return s;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

void Transform::SetParent(Transform* parent, bool keepWorldPosition) {
    if (parent == parent_) return;
    GameObject& self = *owner_;
    // IsChildOf is also true for the object itself, so this rejects both self-parenting and loops.
    // The walks up parent_ in this class would never end on a loop.
    if (parent && parent->IsChildOf(*this)) {
        spdlog::error("SetParent: '{}' cannot become a child of its own descendant '{}'", self.name,
                      parent->owner_->name);
        return;
    }
    // World values and the scene are read before any link changes, because all of them are worked
    // out by walking the old parent chain.
    const Vec3 worldPosition = position();
    const float worldRotation = rotation();
    const Vec3 worldScale = lossyScale();
    Scene* scene = self.scene();

    if (parent_) {
        std::erase(parent_->children_, this);
    } else if (scene) {
        std::erase(scene->roots_, &self);
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
        // Only a root stores its scene. A child finds it through GameObject::scene(), so moving
        // under a parent in another scene moves the whole subtree there.
        self.scene_ = nullptr;
    } else {
        self.scene_ = scene;
        if (scene) scene->roots_.push_back(&self);
    }

    if (keepWorldPosition) {
        // parent_ already points to the new parent, so this converts into the new local space.
        // Rotation works the same way by subtraction: world 90 under a parent at 30 gives local
        // 60.
        SetPosition(worldPosition);
        const float parentRotation = parent ? parent->rotation() : 0;
        localRotation = worldRotation - parentRotation;
        const Vec3 parentScale = parent ? parent->lossyScale() : Vec3{1, 1, 1};
        localScale = {Divide(worldScale.x, parentScale.x), Divide(worldScale.y, parentScale.y),
                      Divide(worldScale.z, parentScale.z)};
    }
    // Comes last because it can run hooks, which should find the links and local values already
    // settled.
    self.UpdateHierarchyActive();
}

// The place in the parent's child list, or among the scene's roots for a root. A root without a
// scene reports 0.
int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return static_cast<int>(it - parent_->children_.begin());
    }
    if (Scene* scene = owner_->scene()) {
        auto it = std::find(scene->roots_.begin(), scene->roots_.end(), owner_);
        return static_cast<int>(it - scene->roots_.begin());
    }
    return 0;
}

namespace {
template <class T> void MoveTo(std::vector<T*>& list, T* item, int index) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the item is taken out, so `index` is its final place: in a list of three,
    // asking for 5 puts it at 2, the end.
    const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, item);
}
}  // namespace

void Transform::SetSiblingIndex(int index) {
    if (parent_) {
        MoveTo(parent_->children_, this, index);
    } else if (Scene* scene = owner_->scene()) {
        MoveTo(scene->roots_, owner_, index);
    }
}

// Any index beyond the list is clamped to the end by MoveTo.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Takes one name per round and steps down to that child, inactive ones included. An empty path
// gives null, and a trailing '/' is ignored.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        // The first match in sibling order wins and the search never goes back: with two children
        // named "Panel", "Panel/Button" looks only in the first.
        for (const Transform* child : at->children_)
            if (child->owner_->name == part) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        at = next;
    }
    return at == this ? nullptr : const_cast<Transform*>(at);
}

// ---------------------------------------------------------------------------------------------
Transform& Component::transform() const { return owner_->transform; }
Engine& Component::engine() const { return owner_->engine(); }

// ---------------------------------------------------------------------------------------------
GameObject::GameObject(Engine& engine, std::string objectName) : name(std::move(objectName)), engine_(&engine) {}

GameObject::~GameObject() = default;

// scene_ is null on children, so the answer is read from the topmost ancestor.
Scene* GameObject::scene() const {
    const Transform* t = &transform;
    while (t->parent()) t = t->parent();
    return t->gameObject().scene_;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateHierarchyActive();
}

// Starts from the parent's stored flag rather than walking to the root, which relies on that flag
// being current.
void GameObject::UpdateHierarchyActive() {
    const Transform* parent = transform.parent();
    const bool parentActive = parent ? parent->gameObject().activeInHierarchy_ : true;
    // Flags first for the whole subtree, so that hooks see a consistent tree.
    struct Walk {
        // A child is active only if its own flag and all those above it are set; activeSelf_ is
        // left alone, so a child switched off stays off when its parent comes back.
        static void Flags(GameObject& o, bool parentActive) {
            o.activeInHierarchy_ = o.activeSelf_ && parentActive;
            for (Transform* child : o.transform.children_) Flags(child->gameObject(), o.activeInHierarchy_);
        }
        // Loops by index and reads the size again each round, since a hook may add components or
        // children and a growing vector would invalidate iterators.
        static void Hooks(GameObject& o) {
            for (std::size_t i = 0; i < o.components_.size(); ++i)
                if (auto* b = dynamic_cast<Behaviour*>(o.components_[i].get())) b->Refresh();
            for (std::size_t i = 0; i < o.transform.children_.size(); ++i)
                Hooks(o.transform.children_[i]->gameObject());
        }
    };
    Walk::Flags(*this, parentActive);
    Walk::Hooks(*this);
}

Component& GameObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    // Set before anything else, because Refresh and the hooks reach the object and the engine
    // through owner_.
    c.owner_ = this;
    components_.push_back(std::move(component));
    // These lists hold plain pointers in attach order; components_ keeps the ownership.
    if (auto* r = dynamic_cast<IRenderable*>(&c)) renderables_.push_back(r);
    if (auto* s = dynamic_cast<IRenderScope*>(&c)) renderScopes_.push_back(s);
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        engine_->RegisterBehaviour(*b);
        // Awake and OnEnable may run in here, before AddComponent returns to its caller. `c` stays
        // valid even if they add more components, since each one is a separate heap object.
        b->Refresh();
    }
    return c;
}

void GameObject::SendTriggerEnter2D(Collider2D& other) {
    // By index because a handler may add components to this object. A behaviour already marked
    // destroyed gets no further trigger calls.
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (auto* b = dynamic_cast<Behaviour*>(components_[i].get()); b && !b->destroyed_) b->OnTriggerEnter2D(other);
}

void GameObject::SendTriggerExit2D(Collider2D& other) {
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (auto* b = dynamic_cast<Behaviour*>(components_[i].get()); b && !b->destroyed_) b->OnTriggerExit2D(other);
}

// ---------------------------------------------------------------------------------------------
void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Refresh();
}

bool Behaviour::isActiveAndEnabled() const { return enabled_ && owner_->activeInHierarchy() && !destroyed_; }

void Behaviour::Refresh() {
    if (deferred_) return;   // the BuildScope's end refreshes it
    const GameObject& o = *owner_;
    if (!awake_ && o.activeInHierarchy() && !destroyed_) {
        // Set before the call, so a Refresh caused from inside Awake does not run Awake again.
        awake_ = true;
        Awake();
    }
    // Read again because Awake may have deactivated or destroyed the object; OnEnable is then not
    // called.
    const bool active = owner_->activeInHierarchy() && !destroyed_;
    const bool want = awake_ && enabled_ && active;
    // Depends on `active`, not `want`: disabling just the behaviour leaves its routines running,
    // while an inactive object stops them before OnDisable is called.
    if (!active && routineCount_ > 0) engine().routines().StopAll(this);
    if (want == running_) return;
    // Stored before the hook so that nested changes compare against the new state. If OnEnable
    // calls SetEnabled(false), the inner Refresh sees running_ true and calls OnDisable at once;
    // the outer one has nothing left to do.
    running_ = want;
    if (want)
        OnEnable();
    else
        OnDisable();
}

RoutineHandle Behaviour::StartCoroutine(Routine routine) {
    // enabled_ is not checked, so a disabled behaviour on an active object can still start
    // routines.
    if (destroyed_ || !owner_->activeInHierarchy()) {
        spdlog::warn("Routine not started: object '{}' is inactive", owner_->name);
        return {};
    }
    return engine().routines().Start(std::move(routine), this);
}

void Behaviour::StopCoroutine(RoutineHandle routine) { engine().routines().Stop(routine); }
void Behaviour::StopAllCoroutines() { engine().routines().StopAll(this); }
bool Behaviour::IsRunning(RoutineHandle routine) const { return engine().routines().IsRunning(routine); }

// `method` points at the bytes of a member pointer held in InvokeRepeating's own parameter, so it
// is valid only during this call. Invoke passes a repeat of -1 for a single call.
void Behaviour::ScheduleInvoke(std::string_view name, InvokeScheduler::Thunk thunk, const void* method,
                               std::size_t methodSize, float delay, float repeat) {
    if (destroyed_) return;
    engine().invokes().Schedule(*this, name, thunk, method, methodSize, delay, repeat);
}

void Behaviour::CancelInvoke() { engine().invokes().Cancel(*this); }
void Behaviour::CancelInvoke(std::string_view name) { engine().invokes().Cancel(*this, name); }
bool Behaviour::IsInvoking() const { return engine().invokes().IsInvoking(*this); }
bool Behaviour::IsInvoking(std::string_view name) const { return engine().invokes().IsInvoking(*this, name); }

}  // namespace engine
