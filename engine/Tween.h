#pragma once
// Tweens: a value that moves from where it is to an end value over a duration.
//
//   Ease, Evaluate(ease, t)   the shape of the motion; kDefaultEase where none is named
//   TweenOptions              delay, ease, relative end value, unscaled time, completion
//   Tweens                    the runner: engine.Extension<Tweens>() is the engine's own,
//                             stepped once per frame after routines (FramePhase::Late):
//     Move / MoveLocal / MoveLocalX / MoveLocalY / ScaleTo     a transform
//     ColorTo / FadeTo        a sprite renderer, a UI image, a canvas group (alpha only)
//     Number / Integer        a plain value handed to an update callback every step
//     Kill(target, complete)  stops every tween of a transform, a component or an object
//   TweenHandle               one tween; IsActive reads false once it has ended
//
// Timing. A tween waits `delay` seconds, then captures its start value from the target (so a
// relative end is "by this much from wherever it is when it starts") and runs `duration`
// seconds. The time a step carries past the delay counts towards the run, so a chain of
// delayed tweens keeps exact time whatever the frame length. At or past the end the target
// holds exactly the end value, and the completion callback runs once. A tween with neither
// delay nor duration is applied and completed inside the call that makes it.
//
// A tween started during a frame is stepped in that frame's tween step (it has been running
// since some moment of the frame); one started inside the tween step itself (from a callback)
// waits for the next frame. Scaled time freezes at time scale 0; `unscaledTime` opts out.
//
// Lifetime. Targets are held by handle: when the target's object is destroyed the tween ends
// quietly, without its completion. Kill(target) ends the tweens of that target without their
// completion; Kill(target, true) first jumps them to their end and completes them.
//
// Memory. Tween records live in fixed blocks that are reused, so a steady stream of tweens
// allocates nothing beyond the captures of callbacks too large for std::function's own space.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class SpriteRenderer;
class CanvasGroup;
class Image;

enum class Ease : std::uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InBack, OutBack,
};
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// t in [0, 1] (clamped); 0 maps to 0 and 1 to 1 for every ease.
float Evaluate(Ease ease, float t);

struct TweenOptions {
    float delay = 0;                  // seconds before it starts
    Ease ease = kDefaultEase;
    bool relative = false;            // the end value is an offset from the start value
    bool unscaledTime = false;        // runs on real time, through pauses
    std::function<void()> onComplete = nullptr;
};

struct TweenHandle {
    std::uint32_t index = 0, generation = 0;   // generation 0 = none
    constexpr explicit operator bool() const { return generation != 0; }
    constexpr bool operator==(const TweenHandle&) const = default;
};

class Tweens : public IEngineExtension, public IFrameSystem {
public:
    Tweens();                        // a free-standing runner, stepped by its owner
    explicit Tweens(Engine& engine); // joins the engine's late step
    ~Tweens() override;
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    TweenHandle Move(Transform& target, Vec3 end, float duration, TweenOptions options = {});
    TweenHandle MoveLocal(Transform& target, Vec3 end, float duration, TweenOptions options = {});
    TweenHandle MoveLocalX(Transform& target, float end, float duration, TweenOptions options = {});
    TweenHandle MoveLocalY(Transform& target, float end, float duration, TweenOptions options = {});
    TweenHandle ScaleTo(Transform& target, Vec3 end, float duration, TweenOptions options = {});
    TweenHandle ColorTo(SpriteRenderer& target, Color end, float duration, TweenOptions options = {});
    TweenHandle ColorTo(Image& target, Color end, float duration, TweenOptions options = {});
    TweenHandle FadeTo(SpriteRenderer& target, float alpha, float duration, TweenOptions options = {});
    TweenHandle FadeTo(Image& target, float alpha, float duration, TweenOptions options = {});
    TweenHandle FadeTo(CanvasGroup& target, float alpha, float duration, TweenOptions options = {});

    // `owner` (may be null) is what Kill matches, and the tween ends with its object.
    // A relative `to` is added to `from`. Integer values are rounded to the nearest.
    TweenHandle Number(const Component* owner, float from, float to, float duration,
                       std::function<void(float)> onUpdate, TweenOptions options = {});
    TweenHandle Integer(const Component* owner, int from, int to, float duration,
                        std::function<void(int)> onUpdate, TweenOptions options = {});

    // How many tweens were stopped.
    int Kill(const Transform& target, bool complete = false);
    int Kill(const Component& target, bool complete = false);
    int Kill(const GameObject& object, bool complete = false);   // every tween on its transform
                                                                  // and components
    bool Kill(TweenHandle tween, bool complete = false);
    void KillAll();

    bool IsActive(TweenHandle tween) const;
    bool IsTweening(const Transform& target) const;
    bool IsTweening(const Component& target) const;
    std::size_t ActiveCount() const { return order_.size(); }

    void Step(float deltaTime, float unscaledDeltaTime);
    void Step(Engine& engine) override;   // the engine's frame: this frame's scaled and real time

private:
    enum class Property : std::uint8_t {
        Position, LocalPosition, LocalX, LocalY, Scale,
        SpriteColor, SpriteAlpha, ImageColor, ImageAlpha, GroupAlpha,
        Float, Int,
    };
    enum class Phase : std::uint8_t { Free, Waiting, Running, Ended };
    struct Record;
    struct Block;

    std::uint32_t Claim(Property property, void* target, const void* key, const GameObject* owner,
                        const float* end, int count, float duration, TweenOptions&& options);
    TweenHandle Launch(std::uint32_t index);   // a tween with no delay and no duration ends here
    Record& At(std::uint32_t index) const;
    Record* Find(TweenHandle tween) const;
    bool Alive(const Record& record) const;
    void Read(const Record& record, float* out) const;
    void Write(std::uint32_t index, const float* values);
    void Capture(Record& record);
    void Advance(std::uint32_t index, float dt);
    void Complete(std::uint32_t index);
    void End(Record& record);
    int KillMatching(const void* key, const GameObject* owner, bool complete);
    void Sweep();

    Engine* engine_ = nullptr;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> order_;   // live records in the order they were made
    int depth_ = 0;                      // > 0 while stepping or inside a callback
    bool dirty_ = false;
};

}  // namespace engine
