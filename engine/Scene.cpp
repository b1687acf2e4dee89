/*
 * Keeps one active scene and one persistent scene, and swaps the active one by name. A load
 * request only queues a name under a rising id; ApplyPendingLoads later destroys the old roots,
 * installs an empty scene and runs the registered builder. Operations hold no state of their own
 * about progress: they compare their id with the manager's completedThrough_.
 */
#include "engine/Scene.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/Engine.h"

namespace engine {

// Loads are applied in id order, so one number is enough: once it reaches 4, operations 1 to 4 are
// all done.
bool AsyncOperation::isDone() const { return failed_ || (manager_ && manager_->completedThrough_ >= id_); }

SceneManager::SceneManager(Engine& engine)
    : engine_(engine), active_(std::make_unique<Scene>("")), persistent_(std::make_unique<Scene>("DontDestroyOnLoad")) {}

SceneManager::~SceneManager() = default;

void SceneManager::RegisterScene(std::string name, Builder builder) {
    if (!builder) {
        spdlog::error("Scene '{}' not registered: it has no builder", name);
        return;
    }
    builders_[std::move(name)] = std::move(builder);
}

bool SceneManager::HasScene(std::string_view name) const { return builders_.find(name) != builders_.end(); }

AsyncOperation SceneManager::LoadSceneAsync(std::string_view name) {
    if (!HasScene(name)) {
        spdlog::error("Scene '{}' couldn't be loaded because it has not been registered", name);
        return AsyncOperation(this, 0, true);
    }
    const std::uint64_t id = nextLoadId_++;
    pending_.push_back({id, std::string(name)});
    return AsyncOperation(this, id, false);
}

void SceneManager::DontDestroyOnLoad(GameObject& object) {
    GameObject& root = object.transform.root().gameObject();
    if (root.scene_ == persistent_.get()) return;
    // The root leaves its old list first, so unloading that scene no longer reaches it.
    if (root.scene_) std::erase(root.scene_->roots_, &root);
    root.scene_ = persistent_.get();
    persistent_->roots_.push_back(&root);
}

void SceneManager::ApplyPendingLoads() {
    if (pending_.empty()) return;
    std::vector<PendingLoad> loads;
    // Emptying the queue first means a load requested by a builder waits for the next call.
    loads.swap(pending_);
    for (PendingLoad& load : loads) {
        auto found = builders_.find(load.name);
        if (found == builders_.end()) continue;   // checked when asked; kept for safety
        // The old scene goes first, the way a single-scene load clears the stage.
        const std::vector<GameObject*> roots = active_->roots_;
        for (GameObject* root : roots) engine_.DestroyNow(*root);
        // Replaced before the builder runs, so ActiveSceneName already gives the new name there.
        active_ = std::make_unique<Scene>(load.name);
        {
            Engine::BuildScope scope(engine_);
            found->second(engine_);
        }
        completedThrough_ = load.id;
    }
}

void SceneManager::UnloadAll() {
    for (Scene* scene : {active_.get(), persistent_.get()}) {
        const std::vector<GameObject*> roots = scene->roots_;
        for (GameObject* root : roots) engine_.DestroyNow(*root);
    }
}

}  // namespace engine
