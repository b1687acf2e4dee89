#pragma once
// Shared by the engine-core tests: an engine over the headless backend, a behaviour that
// writes its hooks to a log, and a way to see what spdlog printed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/CapturedLog.h"

namespace core_test {

// Lines like "a.Awake", in the order they happened. Take() returns them and starts afresh.
struct Log {
    std::vector<std::string> lines;
    void Add(std::string line) { lines.push_back(std::move(line)); }
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

// Logs every hook as "<id>.<Hook>"; the optional callbacks run after the line is written.
class Recorder : public engine::Behaviour {
public:
    Recorder(Log& log, std::string id) : log_(log), id_(std::move(id)) {}
    std::function<void()> onAwake, onEnable, onDisable, onStart, onUpdate, onFixedUpdate, onDestroy;
    bool logFixedUpdate = false;   // off by default: most stories are about frames
    int value = 0;   // a "designer-set field"
    int valueSeenInAwake = -1;

    void Method() { log_.Add(id_ + ".Method"); }
    void Other() { log_.Add(id_ + ".Other"); }

protected:
    void Awake() override {
        valueSeenInAwake = value;
        Hook("Awake", onAwake);
    }
    void OnEnable() override { Hook("OnEnable", onEnable); }
    void OnDisable() override { Hook("OnDisable", onDisable); }
    void Start() override { Hook("Start", onStart); }
    void Update() override { Hook("Update", onUpdate); }
    void FixedUpdate() override {
        if (logFixedUpdate) Hook("FixedUpdate", onFixedUpdate);
    }
    void OnDestroy() override { Hook("OnDestroy", onDestroy); }
    void OnApplicationPause(bool paused) override { log_.Add(id_ + (paused ? ".Pause" : ".Resume")); }

private:
    void Hook(const char* name, const std::function<void()>& then) {
        log_.Add(id_ + "." + name);
        if (then) then();
    }
    Log& log_;
    std::string id_;
};

using test_support::CapturedLog;

// An engine on a headless clock of `frameLength` seconds per frame.
class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(platform::headless::HeadlessOptions options = {}) : platform(options), engine(platform) {}

    void Frames(int count) {
        for (int i = 0; i < count; ++i) engine.Frame();
    }
    Recorder& AddRecorder(engine::GameObject& object, const std::string& id) {
        return object.AddComponent<Recorder>(log, id);
    }

    // The log is declared first so it outlives the engine, whose shutdown still runs hooks
    // (OnDisable, OnDestroy) that write to it.
    Log log;
    platform::headless::HeadlessPlatform platform;
    engine::Engine engine;
};

}  // namespace core_test
