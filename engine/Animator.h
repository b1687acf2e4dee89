#pragma once
// Animation state machines: named states that play sprite frames, switched by named integer
// parameters.
//
//   AnimatorController   the definition: parameters with start values, states (the first is
//                        the default), transitions with conditions
//   StateMachine         a controller brought to life: parameter values, the current state,
//                        its clock and frame; no engine needed
//   Animator             the component: a StateMachine stepped every frame (FramePhase::Late,
//                        on scaled time) that shows each frame on the SpriteRenderer or Image
//                        of its object, or of the descendant a state names
//
// Transitions. Each step first looks at the transitions from any state, then at those from
// the current state, each list in its order, and takes the first whose conditions all hold
// (an `atEnd` transition also waits until a non-looping state has played through). A
// transition from any state into the state already playing is skipped unless it says
// `toSelf`, so setting a parameter to the value it already has changes nothing visible. At
// most one transition is taken per step; the new state starts at its first frame.
//
// Names are resolved once, when the controller is set: a transition or condition naming an
// unknown state or parameter is reported then and left out. SetInteger / Play with an unknown
// name log a warning and change nothing. A disabled Animator keeps its state and parameters
// and holds its frame; enabling it carries on from there.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Sprite.h"

namespace engine {

struct AnimatorState {
    std::string name;
    std::vector<const Sprite*> frames;   // may be empty: a state with no pictures of its own
    float fps = 12;
    bool loop = true;
    std::string target;                  // '/' path of a descendant to draw on; empty: the object
};

struct AnimatorCondition {
    enum class Test : std::uint8_t { Equals, NotEqual, Greater, Less };
    std::string parameter;
    Test test = Test::Equals;
    int value = 0;
};

struct AnimatorTransition {
    std::string from;                    // empty: any state
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool atEnd = false;
    bool toSelf = false;
};

struct AnimatorParameter {
    std::string name;
    int value = 0;
};

struct AnimatorController {
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
};

// ---------------------------------------------------------------------------------------------
class StateMachine {
public:
    StateMachine() = default;
    explicit StateMachine(std::shared_ptr<const AnimatorController> controller);

    const AnimatorController* controller() const { return controller_.get(); }
    bool SetInteger(std::string_view name, int value);   // false: no such parameter
    int GetInteger(std::string_view name) const;         // 0 for an unknown name
    bool HasParameter(std::string_view name) const { return ParameterIndex(name) >= 0; }
    bool Play(std::string_view state);                   // false: no such state

    // Takes a transition if one applies, then advances the clock. True when the frame to show
    // (or the state) changed.
    bool Step(float deltaTime);

    int stateIndex() const { return state_; }
    std::string_view stateName() const;
    const AnimatorState* state() const;
    bool IsInState(std::string_view name) const { return stateName() == name; }
    float stateTime() const { return time_; }
    int frameIndex() const { return frame_; }
    const Sprite* frame() const;
    bool finished() const;   // a non-looping state has played through

private:
    struct Condition {
        int parameter;
        AnimatorCondition::Test test;
        int value;
    };
    struct Transition {
        int from;   // -1: any state
        int to;
        std::vector<Condition> conditions;
        bool atEnd;
        bool toSelf;
    };
    int ParameterIndex(std::string_view name) const;
    int StateIndex(std::string_view name) const;
    bool Holds(const Transition& t) const;
    void Enter(int state);
    int FrameAt(float time) const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<std::string> parameterNames_;
    std::vector<int> values_;
    std::vector<Transition> transitions_;
    int state_ = -1;
    float time_ = 0;
    int frame_ = 0;
};

// ---------------------------------------------------------------------------------------------
class Animator : public Behaviour {
public:
    float speed = 1;
    bool unscaledTime = false;

    void SetController(std::shared_ptr<const AnimatorController> controller);
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const { return machine_.GetInteger(name); }
    void Play(std::string_view state);
    bool IsInState(std::string_view name) const { return machine_.IsInState(name); }
    std::string_view CurrentState() const { return machine_.stateName(); }
    const StateMachine& machine() const { return machine_; }

    // Driven by the engine's late step.
    void Tick(float deltaTime, float unscaledDeltaTime);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Show();

    StateMachine machine_;
    bool registered_ = false;
};

// The late step that ticks every enabled Animator, after the tweens.
class AnimatorSystem : public IEngineExtension, public IFrameSystem {
public:
    static constexpr int kOrder = 10;
    explicit AnimatorSystem(Engine& engine);
    ~AnimatorSystem() override;
    void Step(Engine& engine) override;
    void Add(Animator& animator);
    void Remove(Animator& animator);

private:
    Engine& engine_;
    std::vector<Animator*> animators_;
    bool dirty_ = false;
    bool stepping_ = false;
};

}  // namespace engine
