#pragma once
// The game on the headless backend as the menus tests drive it: frames of virtual time, waits
// for a condition or a scene, objects looked up by name and taps on them. The owner makes the
// engine in its constructor, once its own parts (stores, sinks) exist.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/UI.h"
#include "platform/headless/HeadlessPlatform.h"

namespace menus_test {

class HeadlessGame {
public:
    // How long RunUntil and RunUntilScene wait, in seconds of virtual time, when not told.
    struct WaitLimits {
        double condition;
        double scene;
    };

    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    engine::Engine& engine() { return *engine_; }
    std::string Scene() const { return engine_->scenes().ActiveSceneName(); }

    void Frame() { engine_->Frame(); }
    void RunFor(double seconds) {
        const double end = platform_.Now() + seconds;
        while (platform_.Now() < end) Frame();
    }
    // Frames until `done` holds or `limit` seconds of virtual time pass; false on the limit.
    template <class F> bool RunUntil(F done, double limit) {
        const double end = platform_.Now() + limit;
        while (!done()) {
            if (platform_.Now() >= end) return false;
            Frame();
        }
        return true;
    }
    template <class F> bool RunUntil(F done) { return RunUntil(done, limits_.condition); }
    bool RunUntilScene(const std::string& name, double limit) {
        return RunUntil([&] { return Scene() == name; }, limit);
    }
    bool RunUntilScene(const std::string& name) { return RunUntilScene(name, limits_.scene); }

    engine::GameObject* Find(const std::string& name) { return engine_->FindObject(name); }
    template <class T> T* Get(const std::string& name) {
        auto* object = Find(name);
        return object ? object->GetComponent<T>() : nullptr;
    }
    std::string TextOf(const std::string& name) {
        auto* text = Get<engine::Text>(name);
        return text ? text->text : "<no label " + name + ">";
    }
    bool Shown(const std::string& name) {
        auto* object = Find(name);
        return object && object->activeInHierarchy();
    }

    // A press and a lift on the named object's position, delivered over the next frames.
    void Tap(const std::string& name) {
        auto* object = Find(name);
        ASSERT_NE(object, nullptr) << name;
        Tap(*object);
    }
    void Tap(const engine::GameObject& object) {
        const engine::Vec2 at = object.transform.position().xy();
        const double now = platform_.Now();
        platform_.PointerDown(at, now + 0.001);
        platform_.PointerUp(at, now + 0.040);
        RunFor(0.08);
    }

    // A key pressed and let go, as a quick tap would, delivered over the next frames.
    void Press(engine::Key key) {
        const double now = platform_.Now();
        platform_.PressKey(key, now + 0.001);
        platform_.ReleaseKey(key, now + 0.04);
        RunFor(0.08);
    }

    // A finger (pointer 1) put down at `from`, moved `rise` units up in ten even steps over
    // `seconds`, and lifted there while still moving; delivered over the next frames.
    void Flick(engine::Vec2 from, float rise, double seconds) {
        double at = platform_.Now() + 0.001;
        platform_.PointerDown(from, at, kFinger);
        for (int step = 1; step <= 10; ++step)
            platform_.PointerMove({from.x, from.y + rise * static_cast<float>(step) / 10}, at += seconds / 10, kFinger);
        platform_.PointerUp({from.x, from.y + rise}, at + 0.001, kFinger);
        RunFor(seconds + 0.05);
    }
    static constexpr int kFinger = 1;

protected:
    explicit HeadlessGame(WaitLimits limits) : limits_(limits) {}
    ~HeadlessGame() = default;

    platform::headless::HeadlessPlatform platform_;
    std::unique_ptr<engine::Engine> engine_;

private:
    WaitLimits limits_;
};

}  // namespace menus_test
