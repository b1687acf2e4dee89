// One whole frame of a busy scene on the headless backend: 1,000 behaviours doing a little
// work each Update, 200 moving sprites that are also trigger areas crossing four lane areas
// (a quarter of them frame-animated), routines resuming every frame, a repeating delayed call
// and a chain of tweens. Reports the time per frame and the heap allocations per frame once warmed up (this
// program replaces the global operator new to count them); a steady frame should allocate
// nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench/AllocationCounter.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/Physics.h"
#include "engine/Tween.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

constexpr int kWorkers = 1000;
constexpr int kMovers = 200;

// A little arithmetic per frame, the size of a typical gameplay Update.
class Worker : public engine::Behaviour {
public:
    float phase = 0, value = 0;

protected:
    void Update() override {
        phase += engine().time().deltaTime();
        value = std::sin(phase) * 0.5f + value * 0.5f;
    }
};

// Scrolls down a lane and wraps to the top, like a note.
class Mover : public engine::Behaviour {
public:
    float speed = 300;

protected:
    void Update() override {
        engine::Vec3& p = transform().localPosition;
        p.y -= speed * engine().time().deltaTime();
        if (p.y < -1366) p.y += 2 * 1366;
    }
};

class Ticker : public engine::Behaviour {
public:
    int ticks = 0;
    void Tick() { ++ticks; }
};

engine::Routine Blink(engine::SpriteRenderer& r) {
    for (;;) {
        co_await engine::WaitForSeconds{0.05f};
        r.color.a = r.color.a > 0.5f ? 0.25f : 1.0f;
        co_await engine::NextFrame{};
    }
}

engine::Sprite arrow{"arrow", {1}, 0, 0, 128, 128, {}, 1};

// A lane's hit area: counts the notes passing through it.
class LaneArea : public engine::Behaviour {
public:
    int enters = 0, exits = 0;

protected:
    void OnTriggerEnter2D(engine::Collider2D&) override { ++enters; }
    void OnTriggerExit2D(engine::Collider2D&) override { ++exits; }
};

std::shared_ptr<engine::AnimatorController> Spinning() {
    auto c = std::make_shared<engine::AnimatorController>();
    c->parameters = {{"direct", 0}};
    c->states = {{"longNote", {&arrow, &arrow, &arrow, &arrow}, 12, true, ""}};
    return c;
}

// The lanes' group fades down and up for ever, each fade started by the last one's end.
void Pulse(engine::Tweens& tweens, engine::CanvasGroup& group) {
    tweens.FadeTo(group, group.alpha > 0.8f ? 0.7f : 0.9f, 0.5f,
                  {.ease = engine::Ease::InOutSine, .onComplete = [&tweens, &group] { Pulse(tweens, group); }});
}

// Everything one moving object carries. A facility that belongs on moving objects (a trigger
// area, an animator) adds its component here and the benchmark measures it with the rest.
void AddMoverParts(engine::GameObject& mover, int index) {
    auto& sprite = mover.AddComponent<engine::SpriteRenderer>();
    sprite.sprite = &arrow;
    sprite.sortingOrder = index % 3;
    auto& move = mover.AddComponent<Mover>();
    move.speed = 200.0f + static_cast<float>(index % 7) * 40.0f;
    if (index % 4 == 0) move.StartCoroutine(Blink(sprite));
    auto& area = mover.AddComponent<engine::Collider2D>();
    area.size = {180, 200};
    if (index % 4 == 1) {
        static const auto spinning = Spinning();
        mover.AddComponent<engine::Animator>().SetController(spinning);
    }
}

void BuildScene(engine::Engine& engine) {
    engine::GameObject& workers = engine.CreateObject("workers");
    for (int i = 0; i < kWorkers; ++i) {
        auto& w = engine.CreateObject("worker", &workers.transform).AddComponent<Worker>();
        w.phase = static_cast<float>(i);
    }
    engine::GameObject& lanes = engine.CreateObject("lanes");
    auto& group = lanes.AddComponent<engine::CanvasGroup>();
    group.alpha = 0.9f;
    Pulse(engine.Extension<engine::Tweens>(), group);
    for (int lane = 0; lane < 4; ++lane) {
        engine::GameObject& hit = engine.CreateObject("Activator", &lanes.transform);
        hit.tag = "Activator";
        hit.transform.localPosition = {static_cast<float>(lane) * 180.0f - 270.0f, -500, 0};
        hit.AddComponent<LaneArea>();
        hit.AddComponent<engine::Collider2D>().size = {200, 100};
    }
    for (int i = 0; i < kMovers; ++i) {
        engine::GameObject& mover = engine.CreateObject("mover", &lanes.transform);
        mover.transform.localPosition = {static_cast<float>(i % 4) * 180.0f - 270.0f, static_cast<float>(i) * 13.0f, 0};
        AddMoverParts(mover, i);
    }
    auto& ticker = engine.CreateObject("ticker").AddComponent<Ticker>();
    ticker.InvokeRepeating("Tick", &Ticker::Tick, 0.1f, 0.1f);
}

void BM_Frame(benchmark::State& state) {
    platform::headless::HeadlessPlatform platform({.frameLength = 1.0 / 60, .jitter = 0.002, .seed = 11});
    engine::Engine engine(platform);
    engine.scenes().RegisterScene("Bench", BuildScene);
    engine.scenes().LoadSceneAsync("Bench");
    for (int i = 0; i < 240; ++i) engine.Frame();   // warm up: every buffer at its working size

    std::uint64_t counted = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::AllocationCount();
        engine.Frame();
        counted += bench::AllocationCount() - before;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
    state.counters["draws"] = static_cast<double>(platform.LastFrame().commands.size());
    state.counters["routines"] = static_cast<double>(engine.routines().RunningCount());
    auto& triggers = engine.Extension<engine::TriggerWorld>();
    state.counters["trigger_areas"] = static_cast<double>(triggers.ColliderCount());
    state.counters["contacts"] = static_cast<double>(triggers.ContactCount());
    int passes = 0;
    for (engine::Transform* child : engine.FindObject("lanes")->transform.children())
        if (auto* lane = child->gameObject().GetComponent<LaneArea>()) passes += lane->exits;
    state.counters["lane_exits"] = static_cast<double>(passes);
    state.counters["tweens"] = static_cast<double>(engine.Extension<engine::Tweens>().ActiveCount());
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
