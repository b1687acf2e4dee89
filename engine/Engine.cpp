// The frame loop and the life and death of objects.
//
// Passes walk plain vectors by index and only up to the length they had when the pass began,
// so what a hook adds waits for the next pass. Nothing is erased during a pass: destroyed
// objects are queued and handled when the step ends (hooks first, then their handles go
// stale), and their memory is freed only at the end of the frame, after every list that might
// still point at their behaviours has dropped them.
#include "engine/Engine.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#ifndef ENGINE_APP_VERSION
#define ENGINE_APP_VERSION "0.0.0"
#endif

namespace engine {

Engine::Engine(IPlatform& platform)
    : platform_(platform), time_(platform), routines_(time_), invokes_(time_), scenes_(*this) {
    // Replaces the default that AppInfo gives itself, so the build's macro decides.
    app_.version = ENGINE_APP_VERSION;
    app_.platformName_ = platform.Name();
    updateList_.reserve(256);
    fixedList_.reserve(256);
    startQueue_.reserve(256);
    destroyQueue_.reserve(64);
    destroyBatch_.reserve(64);
    polled_.reserve(64);
}

Engine::~Engine() {
    // The order matters: hooks run by the flush may still need an extension, as
    // AudioSource::OnDisable needs the AudioMixer, so objects are finished and freed before the
    // extensions go.
    scenes_.UnloadAll();
    FlushDestroyed();
    CompactLists();
    while (!extensions_.empty()) extensions_.pop_back();   // newest first
}

// The view is 768 wide and at least 1366 high; only a taller screen extends it. A 1080x2400 screen
// has ratio 2.22, above 1.78, and gives about 1707, while 1080x1920 stays at 1366. A screen
// without a size gets 1366 too, which also avoids dividing by zero.
float Engine::ViewHeight() const {
    const int w = platform_.ScreenWidth(), h = platform_.ScreenHeight();
    constexpr float kWidth = 768, kHeight = 1366;
    if (w <= 0 || h <= 0) return kHeight;
    const float ratio = static_cast<float>(h) / static_cast<float>(w);
    return ratio > kHeight / kWidth ? kWidth * ratio : kHeight;
}

std::size_t Engine::BehaviourCount() const {
    std::size_t count = 0;
    // Inactive objects are counted as well. The const_cast is needed because ForEachInTree is not
    // const; the visitor here only reads.
    for (const Scene* scene : {&scenes_.ActiveScene(), &scenes_.PersistentScene()})
        for (GameObject* root : scene->roots())
            const_cast<Engine*>(this)->ForEachInTree(*root, [&](GameObject& o) {
                o.ForEachComponent([&](Component& c) { count += dynamic_cast<Behaviour*>(&c) != nullptr; });
            });
    return count;
}

// Visits a parent before its children. The size is read again at each step, so a child appended
// during a visit is still reached, but removing a sibling would shift the rest and skip one.
// DestroyNow therefore unlinks only after its hook walks.
template <class F> void Engine::ForEachInTree(GameObject& root, F&& visit) {
    visit(root);
    for (std::size_t i = 0; i < root.transform.children_.size(); ++i)
        ForEachInTree(root.transform.children_[i]->gameObject(), visit);
}

// ---------------------------------------------------------------------------------------------
void Engine::Frame() {
    FlushDestroyed();   // what was destroyed between frames
    scenes_.ApplyPendingLoads();
    FlushDestroyed();

    time_.BeginFrame();
    HandleEvents();
    FlushDestroyed();
    mainThread_.Drain(kMainThreadBudget);
    FlushDestroyed();
    RunSystems(FramePhase::Input);

    // Runs before the fixed and update passes, which skip behaviours that have not started, so a
    // behaviour started here can get its first FixedUpdate and Update in this same frame.
    StartPass();
    FlushDestroyed();

    const int steps = time_.TakeFixedSteps();
    for (int i = 0; i < steps; ++i) {
        time_.BeginFixedStep();
        FixedPass();
        FlushDestroyed();
        RunSystems(FramePhase::FixedStep);
        time_.EndFixedStep();
    }

    UpdatePass();
    FlushDestroyed();

    invokes_.Step();
    FlushDestroyed();
    routines_.Step();
    FlushDestroyed();

    RunSystems(FramePhase::Late);

    // Comes after the last hooks and systems of the frame, since until here the lists may hold
    // pointers to destroyed behaviours.
    CompactLists();
    platform_.Present(renderer_.Build(*this));
}

void Engine::HandleEvents() {
    polled_.clear();
    platform_.PollEvents(polled_);
    input_.BeginFrame();
    for (const InputEvent& event : polled_) {
        input_.Apply(event);
        switch (event.kind) {
            case InputEvent::Kind::Quit:
                RequestQuit();
                break;
            case InputEvent::Kind::AppPause:
                // A repeated AppPause is ignored, so hooks hear one call per change. The flag is
                // set before NotifyPause, so a hook that asks isPaused gets the new answer.
                if (!app_.paused_) {
                    app_.paused_ = true;
                    input_.ReleaseAll(event.time);   // the backend sees no releases while away
                    NotifyPause(true);
                }
                break;
            case InputEvent::Kind::AppResume:
                if (app_.paused_) {
                    app_.paused_ = false;
                    NotifyPause(false);
                }
                break;
            default:
                break;
        }
    }
}

void Engine::NotifyPause(bool paused) {
    for (const Scene* scene : {&scenes_.ActiveScene(), &scenes_.PersistentScene()}) {
        // Copied because a hook may create a root object and so grow the scene's own list. The
        // copied pointers stay good, as Destroy only queues.
        const std::vector<GameObject*> roots(scene->roots().begin(), scene->roots().end());
        for (GameObject* root : roots)
            ForEachInTree(*root, [&](GameObject& o) {
                for (std::size_t i = 0; i < o.components_.size(); ++i)
                    if (auto* b = dynamic_cast<Behaviour*>(o.components_[i].get()); b && b->running_)
                        b->OnApplicationPause(paused);
            });
    }
}

void Engine::RunSystems(FramePhase phase) {
    ++systemDepth_;
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        // The length cannot change during the loop: AddSystem puts newcomers aside and
        // RemoveSystem only blanks entries while systemDepth_ is above zero. The depth is a
        // counter so that a nested call leaves the clean-up to the outermost one.
        const SystemEntry e = systems_[i];
        if (e.system && e.phase == phase) {
            e.system->Step(*this);
            FlushDestroyed();
        }
    }
    --systemDepth_;
    if (systemDepth_ == 0 && !addedSystems_.empty()) {
        // The depth is zero again, so AddSystem now inserts directly. A system added during one
        // phase can first run in the next RunSystems call, which may be later in the same frame.
        for (const SystemEntry& e : addedSystems_)
            if (e.system) AddSystem(e.phase, *e.system, e.order);
        addedSystems_.clear();
    }
    if (systemDepth_ == 0) std::erase_if(systems_, [](const SystemEntry& e) { return !e.system; });
}

void Engine::AddSystem(FramePhase phase, IFrameSystem& system, int order) {
    if (systemDepth_ > 0) {
        addedSystems_.push_back({phase, order, &system});
        return;
    }
    // Inserts before the first higher order, so equals keep the order they were added in: a new 10
    // among 0, 10, 20 lands between 10 and 20.
    auto at = std::find_if(systems_.begin(), systems_.end(), [&](const SystemEntry& e) { return e.order > order; });
    systems_.insert(at, {phase, order, &system});
}

void Engine::RemoveSystem(IFrameSystem& system) {
    // Both lists are searched, so a system added and removed within one pass never runs. The
    // engine keeps bare pointers, so a system must be removed before it is freed.
    for (auto* list : {&systems_, &addedSystems_})
        for (SystemEntry& e : *list)
            if (e.system == &system) e.system = nullptr;
    if (systemDepth_ == 0) std::erase_if(systems_, [](const SystemEntry& e) { return !e.system; });
}

// ---------------------------------------------------------------------------------------------
void Engine::StartPass() {
    // Behaviours not yet enabled stay queued; the rest start in the order they were added.
    const std::size_t count = startQueue_.size();
    // Survivors are packed to the front in place. With A and C not running, B ready and D added by
    // B's Start, count is 3 and kept ends at 2; D moves from index 3 to 2, leaving A, C, D.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = startQueue_[i];
        if (!b || b->destroyed_ || b->started_) continue;
        if (!b->running_) {
            startQueue_[kept++] = b;
            continue;
        }
        b->started_ = true;
        b->Start();
    }
    // Behaviours added by a Start wait behind the survivors.
    const std::size_t added = startQueue_.size() - count;
    for (std::size_t i = 0; i < added; ++i) startQueue_[kept + i] = startQueue_[count + i];
    startQueue_.resize(kept + added);
}

void Engine::FixedPass() {
    const std::size_t count = fixedList_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = fixedList_[i];
        if (!b || !b->running_ || !b->started_ || b->destroyed_) continue;
        b->FixedUpdate();
        // Read after the call, so the flag can be set by FixedUpdate itself. The slot is blanked,
        // not erased, to keep the indexes of this pass valid; CompactLists removes it later.
        if (b->skipFixedUpdate_) {
            fixedList_[i] = nullptr;
            listsDirty_ = true;
        }
    }
}

void Engine::UpdatePass() {
    const std::size_t count = updateList_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = updateList_[i];
        // Checked at each behaviour's turn, so one that an earlier Update in this pass has stopped
        // is passed over.
        if (!b || !b->running_ || !b->started_ || b->destroyed_) continue;
        b->Update();
        if (b->skipUpdate_) {
            updateList_[i] = nullptr;
            listsDirty_ = true;
        }
    }
}

void Engine::CompactLists() {
    if (!listsDirty_ && graveyard_.empty()) return;
    // Reads the behaviour itself, so the lists must be cleaned before the graveyard is deleted
    // below.
    auto gone = [](const Behaviour* b) { return !b || b->destroyed_; };
    std::erase_if(updateList_, gone);
    std::erase_if(fixedList_, gone);
    std::erase_if(startQueue_, gone);
    std::erase_if(deferred_, gone);
    for (GameObject* o : graveyard_) delete o;
    graveyard_.clear();
    listsDirty_ = false;
}

// ---------------------------------------------------------------------------------------------
GameObject& Engine::CreateObject(std::string name, Transform* parent) {
    auto* object = new GameObject(*this, std::move(name));
    object->handle_ = registry_.Add(object);
    if (parent) {
        // A child gets no scene_ of its own; only roots are listed in a scene, and DestroyNow
        // looks at the parent first for that reason.
        object->transform.parent_ = parent;
        parent->children_.push_back(&object->transform);
        object->activeInHierarchy_ = parent->gameObject().activeInHierarchy_;
    } else {
        Scene& scene = scenes_.ActiveScene();
        scene.roots_.push_back(object);
        object->scene_ = &scene;
    }
    return *object;
}

void Engine::RegisterBehaviour(Behaviour& behaviour) {
    updateList_.push_back(&behaviour);
    fixedList_.push_back(&behaviour);
    startQueue_.push_back(&behaviour);
    // During a build the behaviour is held back until EndBuild refreshes it, so its hooks can find
    // the finished tree.
    if (InsideBuild()) {
        behaviour.deferred_ = true;
        deferred_.push_back(&behaviour);
    }
}

void Engine::EndBuild() {
    // Builds can nest; only the end of the outermost one releases the behaviours.
    if (--buildDepth_ > 0) return;
    std::vector<Behaviour*> built;
    // Taken out first, because a hook run by Refresh may start another build and add to deferred_
    // during the walk.
    built.swap(deferred_);
    // All marks are cleared before the first Refresh, so no hook meets a neighbour from the same
    // build that is still held back.
    for (Behaviour* b : built)
        if (b) b->deferred_ = false;
    for (Behaviour* b : built)
        if (b && !b->destroyed_) b->Refresh();
}

GameObject* Engine::FindObject(std::string_view name) const {
    struct Search {
        static GameObject* In(GameObject& o, std::string_view name) {
            // An inactive object hides everything beneath it. The active scene is searched before
            // the persistent one, and the first match wins.
            if (!o.activeInHierarchy()) return nullptr;
            if (o.name == name) return &o;
            for (Transform* child : o.transform.children())
                if (GameObject* found = In(child->gameObject(), name)) return found;
            return nullptr;
        }
    };
    for (const Scene* scene : {&scenes_.ActiveScene(), &scenes_.PersistentScene()})
        for (GameObject* root : scene->roots())
            if (GameObject* found = Search::In(*root, name)) return found;
    return nullptr;
}

void Engine::Destroy(GameObject& object) {
    // A second request or a stale handle does nothing, so an object is queued once. It stays alive
    // and can still be found until the next flush.
    if (object.destroying_ || !registry_.IsAlive(object.handle_)) return;
    object.destroying_ = true;
    destroyQueue_.push_back(&object);
}

void Engine::Destroy(ObjectHandle handle) {
    if (GameObject* object = registry_.Find(handle)) Destroy(*object);
}

void Engine::FlushDestroyed() {
    // Hooks may destroy further objects. These land in the emptied queue while the batch is
    // walked, and the loop goes on until none are left.
    while (!destroyQueue_.empty()) {
        destroyBatch_.swap(destroyQueue_);
        for (std::size_t i = 0; i < destroyBatch_.size(); ++i) {
            GameObject* o = destroyBatch_[i];
            if (registry_.IsAlive(o->handle_)) DestroyNow(*o);   // a parent may have taken it already
        }
        destroyBatch_.clear();
    }
}

void Engine::DestroyNow(GameObject& object) {
    if (!registry_.IsAlive(object.handle_)) return;
    auto behaviours = [](GameObject& o, auto&& visit) {
        for (std::size_t i = 0; i < o.components_.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(o.components_[i].get())) visit(*b);
    };
    // 1. Everything beneath is going: no hook may start it again.
    ForEachInTree(object, [&](GameObject& o) {
        o.destroying_ = true;
        behaviours(o, [](Behaviour& b) {
            b.destroyed_ = true;
            b.deferred_ = false;
        });
    });
    // 2. OnDisable where OnEnable was heard, then routines, delayed calls and OnDestroy.
    ForEachInTree(object, [&](GameObject& o) { behaviours(o, [](Behaviour& b) { b.Refresh(); }); });
    ForEachInTree(object, [&](GameObject& o) {
        behaviours(o, [&](Behaviour& b) {
            // Routines and delayed calls end before OnDestroy, so none can run on a behaviour that
            // has already cleaned up. OnDestroy is heard only where awake_ was set, and clearing
            // it first prevents a second call.
            routines_.StopAll(&b);
            invokes_.Cancel(b);
            if (b.awake_) {
                b.awake_ = false;
                b.OnDestroy();
            }
        });
    });
    // 3. Off the tree, then every handle goes stale. Memory waits for CompactLists.
    if (Transform* parent = object.transform.parent_) {
        // Unlinked only now, so the hooks above could still reach the parent.
        std::erase(parent->children_, &object.transform);
        object.transform.parent_ = nullptr;
    } else if (object.scene_) {
        std::erase(object.scene_->roots_, &object);
    }
    object.scene_ = nullptr;
    // Handles stay valid through the hooks and go stale here. Each object beneath gets its own
    // graveyard entry, because CompactLists deletes them one by one.
    ForEachInTree(object, [&](GameObject& o) {
        registry_.Remove(o.handle_);
        graveyard_.push_back(&o);
    });
    listsDirty_ = true;
}

}  // namespace engine
