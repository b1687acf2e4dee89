#pragma once
// Scenes by name.
//
//   RegisterScene(name, builder)   a builder makes a scene's objects: void(Engine&)
//   LoadSceneAsync(name)           the new scene replaces the active one at the next frame
//                                  boundary; the returned operation reports when
//   DontDestroyOnLoad(object)      its root survives every later load
//   ActiveSceneName()
//
// A load, at the start of a frame: the active scene's objects are destroyed (OnDisable, then
// OnDestroy), the new scene becomes active and its builder runs inside a BuildScope, so every
// object of it gets Awake/OnEnable, in the order it was made, once the builder has wired all
// fields; Start follows before the first FixedUpdate/Update of that same frame.
//
// A load of a name that was never registered logs one error and changes nothing; its
// operation reads failed() (and isDone(), since nothing is left to wait for).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;
class GameObject;
class SceneManager;

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // Top-level objects in hierarchy order.
    std::span<GameObject* const> roots() const { return roots_; }

private:
    friend class Engine;
    friend class SceneManager;
    friend class Transform;
    std::string name_;
    std::vector<GameObject*> roots_;
};

class AsyncOperation {
public:
    AsyncOperation() = default;
    bool isDone() const;
    float progress() const { return isDone() ? 1.0f : 0.0f; }
    bool failed() const { return failed_; }
    explicit operator bool() const { return manager_ != nullptr && !failed_; }

private:
    friend class SceneManager;
    AsyncOperation(const SceneManager* manager, std::uint64_t id, bool failed)
        : manager_(manager), id_(id), failed_(failed) {}
    const SceneManager* manager_ = nullptr;
    std::uint64_t id_ = 0;
    bool failed_ = true;
};

class SceneManager {
public:
    using Builder = std::function<void(Engine&)>;

    explicit SceneManager(Engine& engine);
    ~SceneManager();

    void RegisterScene(std::string name, Builder builder);
    bool HasScene(std::string_view name) const;
    AsyncOperation LoadSceneAsync(std::string_view name);
    bool IsLoadPending() const { return !pending_.empty(); }

    // Moves the object's root into the scene that survives loads.
    void DontDestroyOnLoad(GameObject& object);

    const std::string& ActiveSceneName() const { return active_->name(); }
    Scene& ActiveScene() { return *active_; }
    const Scene& ActiveScene() const { return *active_; }
    Scene& PersistentScene() { return *persistent_; }
    const Scene& PersistentScene() const { return *persistent_; }

    // Driven by the frame loop at a frame boundary.
    void ApplyPendingLoads();
    // Destroys every object of both scenes (engine shutdown).
    void UnloadAll();

private:
    friend class AsyncOperation;
    struct PendingLoad {
        std::uint64_t id;
        std::string name;
    };
    Engine& engine_;
    std::map<std::string, Builder, std::less<>> builders_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::vector<PendingLoad> pending_;
    std::uint64_t nextLoadId_ = 1;
    std::uint64_t completedThrough_ = 0;
};

}  // namespace engine
