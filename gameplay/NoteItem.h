#pragma once
// NoteItem: one live note on the play screen, reused through the note pool.
//
//   Status, NoteType          MOVING/CAN_EAT/EATING/MISS and SHORT/LONG
//   NoteItem::SetData         prepares a pooled clone for a new note
//   NoteItem::Move            the fall to -2H, a linear tween on scaled time
//   NoteItem::HideArrow       the arrow goes, the tail stays (a held long note)
//
// A note changes its own state from its trigger area: entering a lane's "Activator" area makes
// it hittable, leaving it unplayed is a miss, and a long note leaving "EatLongNote" ends its
// hold. The play controller hears of these only through the signals of state/Signals.h.
// Defined in the global namespace: the signals forward-declare it there.
#include <array>
#include <functional>

#include "engine/Object.h"
#include "engine/Sprite.h"

namespace engine {
class SpriteRenderer;
class Collider2D;
class Animator;
}  // namespace engine

enum class Status { MOVING = 0, CAN_EAT = 1, EATING = 2, MISS = 3 };
enum class NoteType { SHORT = 0, LONG = 1 };

class NoteItem : public engine::Behaviour {
public:
    // Set in the note template.
    std::array<const engine::Sprite*, 4> listArrowSprite{};
    std::array<const engine::Sprite*, 4> listTailSprite{};
    engine::SpriteRenderer* sprite_arrow = nullptr;   // a child object
    engine::SpriteRenderer* sprite_tail = nullptr;    // a child object

    Status status = Status::MOVING;
    NoteType type = NoteType::SHORT;
    int direct = 0;
    float duration = 0;   // ms the tail takes to pass a point
    bool mustClick = false;
    float time = 0;       // the chart time, ms
    bool eat = false;     // no further check of the opponent's height is needed

    // The trigger area and the state machine on the note's own object (the template's).
    engine::Collider2D* box = nullptr;
    engine::Animator* animator = nullptr;

    void SetData(int direct, bool mustClick, float lenght, float duration, float time);
    void Move(float duration, std::function<void()> onComplete);
    void HideArrow();

    // The height of the screen the note travels on (H); set by the pool before SetData.
    float screenHeight = 1366.0f;

protected:
    void Awake() override;
    void FixedUpdate() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    void OnTriggerExit2D(engine::Collider2D& other) override;
};
