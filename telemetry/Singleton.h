#pragma once
// Single-instance bases for behaviours of which one is wanted per process (the ad manager,
// the telemetry host). Header-only, so any game folder can derive from them.
//
//   BSDK_PersistentSingleton<T>         Instance finds or makes the one T; the first one made
//                                       survives screen changes, later copies are destroyed
//   BSDK_PersistentHumbleSingleton<T>   the newest one wins: older live copies are destroyed
//   BSDK_Singleton<T>                   the last one made wins; it lives with its scene
//
// The creation hook is Awake: a derived class that overrides it calls the base's first.
// Instance takes the engine, which owns every object (there is no global engine); it never
// returns an empty instance. "Empty" includes an instance whose object is destroyed or
// about to be. Main thread only.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/Engine.h"

namespace BrambleSDK::Singleton {

namespace detail {

template <class T>
std::string HostName() {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status),
                                                std::free);
    std::string text = status == 0 && name ? name.get() : typeid(T).name();
    const auto colon = text.rfind("::");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// Every live, active T of both scenes, the surviving one first.
template <class T>
std::vector<T*> FindLive(engine::Engine& engine) {
    std::vector<T*> found;
    for (const engine::Scene* scene : {&engine.scenes().PersistentScene(), &engine.scenes().ActiveScene()}) {
        for (engine::GameObject* root : scene->roots()) {
            for (T* t : root->GetComponentsInChildren<T>()) {
                if (!t->gameObject().IsDestroying()) found.push_back(t);
            }
        }
    }
    return found;
}

// The static slot `_instance` of one T. The raw pointer is cleared by the instance's own
// destructor, so the slot never asks a dead engine about a handle.
template <class T>
class Slot {
public:
    static T* Get() {
        if (!identity_) return nullptr;
        T* t = ref_.Get();
        return t && !t->gameObject().IsDestroying() ? t : nullptr;
    }
    static void Set(T* t) {
        identity_ = t ? static_cast<const engine::Behaviour*>(t) : nullptr;
        ref_ = engine::Ref<T>(t);
    }
    // From the instance's destructor, where only its base part is left to name.
    static void Forget(const engine::Behaviour* b) {
        if (identity_ == b) Set(nullptr);
    }

private:
    inline static const engine::Behaviour* identity_ = nullptr;
    inline static engine::Ref<T> ref_;
};

template <class T>
T& FindOrCreate(engine::Engine& engine) {
    if (T* t = Slot<T>::Get()) return *t;
    const auto live = FindLive<T>(engine);
    if (!live.empty()) {
        Slot<T>::Set(live.front());
        return *live.front();
    }
    // AddComponent runs the creation hook at once (or when the open build scope closes);
    // either way the slot is this new T.
    T& made = engine.CreateObject(HostName<T>()).template AddComponent<T>();
    if (!Slot<T>::Get()) Slot<T>::Set(&made);
    return made;
}

}  // namespace detail

template <class T>
class BSDK_PersistentSingleton : public engine::Behaviour {
public:
    static T& Instance(engine::Engine& engine) { return detail::FindOrCreate<T>(engine); }

protected:
    ~BSDK_PersistentSingleton() override { detail::Slot<T>::Forget(this); }

    void Awake() override {
        T* self = static_cast<T*>(this);
        T* current = detail::Slot<T>::Get();
        // Instance may have filled the slot with this T before its creation hook ran.
        if (!current || current == self) {
            detail::Slot<T>::Set(self);
            engine().scenes().DontDestroyOnLoad(gameObject());
        } else {
            engine().Destroy(gameObject());
        }
    }
};

template <class T>
class BSDK_PersistentHumbleSingleton : public engine::Behaviour {
public:
    static T& Instance(engine::Engine& engine) { return detail::FindOrCreate<T>(engine); }

    float InitializationTime = 0;

protected:
    ~BSDK_PersistentHumbleSingleton() override { detail::Slot<T>::Forget(this); }

    void Awake() override {
        T* self = static_cast<T*>(this);
        InitializationTime = static_cast<float>(engine().time().time());
        engine().scenes().DontDestroyOnLoad(gameObject());
        for (T* other : detail::FindLive<T>(engine())) {
            if (other != self && other->InitializationTime < InitializationTime) engine().Destroy(other->gameObject());
        }
        if (!detail::Slot<T>::Get()) detail::Slot<T>::Set(self);
    }
};

template <class T>
class BSDK_Singleton : public engine::Behaviour {
public:
    static T& Instance(engine::Engine& engine) { return detail::FindOrCreate<T>(engine); }

protected:
    ~BSDK_Singleton() override { detail::Slot<T>::Forget(this); }

    void Awake() override { detail::Slot<T>::Set(static_cast<T*>(this)); }
};

}  // namespace BrambleSDK::Singleton
