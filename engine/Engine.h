#pragma once
// The engine: what a game may assume, in one context that the frame loop owns.
//
//   engine/Engine.h           Engine: the frame (Frame), objects, systems, extensions, quit
//   engine/Object.h           GameObject, Transform, Component, Behaviour, ObjectHandle, Ref<T>
//   engine/Scene.h            SceneManager: RegisterScene, LoadSceneAsync, DontDestroyOnLoad
//   engine/Time.h             Time: deltaTime, timeScale, the fixed step, frame pacing
//   engine/Routine.h          Routine and its waits, StartCoroutine, Invoke
//   engine/Input.h            Input: keys and pointers of this frame
//   engine/Render.h           SpriteRenderer, CanvasGroup, SpriteMask, the render pass
//   engine/MainThreadQueue.h  Post work from any thread to the main thread
//   engine/AppInfo.h          version, platform name, data folder, pause and resume
//   engine/Platform.h         the backend seam (IPlatform, InputEvent, DrawList, IAudioDevice)
//   engine/Math.h, Sprite.h   value types
// Facilities built on these, each with its own header: Tween.h, Pool.h, Physics.h,
// Animator.h, UI.h, Audio.h, Resources.h, Preferences.h, Settings.h.
//
// One frame, in order (Engine::Frame):
//   1. pending scene loads replace the active scene
//   2. time advances; input events are applied (quit and pause are handled here)
//   3. the main-thread queue is drained
//   4. FramePhase::Input systems (UI hit testing)
//   5. Start of behaviours not yet started
//   6. each fixed step: FixedUpdate of every behaviour, then FramePhase::FixedStep systems
//      (trigger-area overlap detection)
//   7. Update of every behaviour
//   8. delayed calls (Invoke), then routines whose wait is over
//   9. FramePhase::Late systems (tweens, frame animation)
//  10. render: the DrawList goes to IPlatform::Present
// Objects destroyed during a step go at the end of that step.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/AppInfo.h"
#include "engine/Input.h"
#include "engine/MainThreadQueue.h"
#include "engine/Object.h"
#include "engine/Platform.h"
#include "engine/Render.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace engine {

enum class FramePhase : std::uint8_t {
    Input,       // after input, before Start/Update: UI hit testing
    FixedStep,   // inside every fixed step, after FixedUpdate: trigger detection
    Late,        // after routines: tweens
};

class IFrameSystem {
public:
    virtual ~IFrameSystem() = default;
    virtual void Step(Engine& engine) = 0;
};

// Engine-wide facilities made on first use and owned by the engine (a physics world, a tween
// runner, ...): any class constructible from Engine&. They are destroyed after every object.
class IEngineExtension {
public:
    virtual ~IEngineExtension() = default;
};

class Engine {
public:
    explicit Engine(IPlatform& platform);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // One whole frame. A desktop loop is `while (!engine.IsQuitRequested()) engine.Frame();`.
    void Frame();
    void RequestQuit() { quitRequested_ = true; }
    bool IsQuitRequested() const { return quitRequested_; }

    IPlatform& platform() { return platform_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    const Input& input() const { return input_; }
    SceneManager& scenes() { return scenes_; }
    const SceneManager& scenes() const { return scenes_; }
    MainThreadQueue& mainThread() { return mainThread_; }
    // Real time each frame gives the main-thread queue; what does not fit waits for the next
    // frame, so whatever the network delivers, frames and the quit keep coming.
    static constexpr std::chrono::milliseconds kMainThreadBudget{4};
    AppInfo& app() { return app_; }
    Renderer& renderer() { return renderer_; }
    RoutineRunner& routines() { return routines_; }
    InvokeScheduler& invokes() { return invokes_; }
    // The view is 768 layout units wide; this is its height for the platform's screen.
    float ViewHeight() const;

    // A new active object: a root of the scene being built (or the active scene), or the
    // last child of `parent`.
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // Takes effect at the end of the current step (called between frames: at the start of the
    // next one); children go too. Until then the object and its handles stay valid.
    void Destroy(GameObject& object);
    void Destroy(ObjectHandle object);
    const ObjectRegistry& objects() const { return registry_; }
    GameObject* Find(ObjectHandle handle) const { return registry_.Find(handle); }
    bool IsAlive(ObjectHandle handle) const { return registry_.IsAlive(handle); }
    // The first active object of that name, active scene first.
    GameObject* FindObject(std::string_view name) const;

    // While a BuildScope is open, behaviours added to new objects wait for Awake/OnEnable
    // until it closes, then get them in the order they were added: builders set fields
    // first, the way a designer's scene arrives with its fields already wired.
    class BuildScope {
    public:
        explicit BuildScope(Engine& engine) : engine_(&engine) { ++engine_->buildDepth_; }
        ~BuildScope() { engine_->EndBuild(); }
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        Engine* engine_;
    };

    // Systems run in ascending `order` within their phase, the same order in insertion order.
    void AddSystem(FramePhase phase, IFrameSystem& system, int order = 0);
    void RemoveSystem(IFrameSystem& system);

    template <class T> T& Extension() {
        static_assert(std::is_base_of_v<IEngineExtension, T>, "an extension derives from IEngineExtension");
        if (auto* found = FindExtension<T>()) return *found;
        auto made = std::make_unique<T>(*this);
        T& ref = *made;
        extensions_.push_back({ExtensionKey<T>(), std::move(made)});
        return ref;
    }
    template <class T> T* FindExtension() const {
        for (const auto& e : extensions_)
            if (e.key == ExtensionKey<T>()) return static_cast<T*>(e.extension.get());
        return nullptr;
    }

    // Counters for tests and benchmarks.
    std::size_t BehaviourCount() const;

private:
    friend class GameObject;
    friend class Behaviour;
    friend class Transform;
    friend class SceneManager;

    template <class T> static const void* ExtensionKey() {
        static const char key = 0;
        return &key;
    }
    struct SystemEntry {
        FramePhase phase;
        int order;
        IFrameSystem* system;
    };
    struct ExtensionEntry {
        const void* key;
        std::unique_ptr<IEngineExtension> extension;
    };

    void RegisterBehaviour(Behaviour& behaviour);
    template <class F> void ForEachInTree(GameObject& root, F&& visit);
    void EndBuild();
    void HandleEvents();
    void RunSystems(FramePhase phase);
    void StartPass();
    void FixedPass();
    void UpdatePass();
    void FlushDestroyed();
    void DestroyNow(GameObject& object);
    void CompactLists();
    void NotifyPause(bool paused);
    bool InsideBuild() const { return buildDepth_ > 0; }

    IPlatform& platform_;
    ObjectRegistry registry_;
    Time time_;
    Input input_;
    MainThreadQueue mainThread_;
    AppInfo app_;
    Renderer renderer_;
    RoutineRunner routines_;
    InvokeScheduler invokes_;
    SceneManager scenes_;

    std::vector<Behaviour*> updateList_;
    std::vector<Behaviour*> fixedList_;
    std::vector<Behaviour*> startQueue_;
    std::vector<Behaviour*> deferred_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<GameObject*> destroyBatch_;
    std::vector<GameObject*> graveyard_;   // detached and released; freed once the lists drop them
    std::vector<InputEvent> polled_;
    std::vector<SystemEntry> systems_;
    std::vector<SystemEntry> addedSystems_;
    std::vector<ExtensionEntry> extensions_;
    int buildDepth_ = 0;
    int systemDepth_ = 0;
    int passDepth_ = 0;
    bool listsDirty_ = false;
    bool quitRequested_ = false;
};

}  // namespace engine
