#pragma once
// NoteItem: one live note on the play screen, reused through the note pool.
//
//   Status, NoteType          MOVING/CAN_EAT/EATING/MISS and SHORT/LONG
//   NoteItem::SetData         prepares a pooled clone for a new note
//   NoteItem::Move            the fall to -2H, linear in the song clock's time
//   NoteItem::StopMove        ends the fall where it is, without its completion
//   NoteItem::HeightAt        where the note is (was, will be) at a song time
//   NoteItem::HideArrow       the arrow goes, the tail stays (a held long note)
//
// Movement. A moving note is placed every frame, after the frame's routines, at the height its
// fall gives for the song clock's time (engine/SongClock.h): a function of that time, not a sum
// of frame steps, so notes and music never drift apart and a note that starts its fall late is
// placed where it would have been. A paused clock holds every note still.
//
// A note changes its own state from its trigger area: entering a lane's "Activator" area makes
// it hittable, leaving it unplayed is a miss, and a long note leaving "EatLongNote" ends its
// hold. The play controller hears of these only through the signals of state/Signals.h.
// Defined in namespace gameplay, where the signals of state/Signals.h forward-declare it.
#include <array>
#include <functional>
#include <optional>

#include "engine/Object.h"
#include "engine/Sprite.h"

namespace engine {
class SpriteRenderer;
class Collider2D;
class Animator;
}  // namespace engine

namespace gameplay {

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
    // Falls from where it is to -2H in `duration` seconds of the song clock, from now.
    void Move(float duration, std::function<void()> onComplete);
    // The same fall as begun from where the note is at song time `startedMs`, which may be in
    // the past: the note is placed where that fall has brought it by now.
    void Move(float duration, std::function<void()> onComplete, double startedMs);
    void StopMove();
    bool IsMoving() const { return moving_; }
    void HideArrow();

    // The local height at song time `ms`: on its fall, or where it stands when not falling.
    float HeightAt(double ms) const;
    // The song time at which its fall passes local height `y`; none when it is not falling.
    std::optional<double> TimeAtHeight(float y) const;
    // Whether its trigger area overlaps `area` at song time `ms`, carried there by its fall.
    bool OverlapsAt(const engine::Collider2D& area, double ms) const;
    // The tail's length in local units; 0 for a short note.
    float TailLength() const { return type == NoteType::LONG ? tail_ : 0; }

    // The height of the screen the note travels on (H); set by the pool before SetData.
    float screenHeight = 1366.0f;

    // Places the note for song time `ms`, ending the fall (and running its completion) at its
    // end. Called by the frame's placement step.
    void Place(double ms);

protected:
    void Awake() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    void OnTriggerExit2D(engine::Collider2D& other) override;

private:
    float tail_ = 0;
    bool moving_ = false;
    bool listed_ = false;   // in the placement step's list (it drops stopped notes lazily)
    double startMs_ = 0, durationMs_ = 0;
    float fromY_ = 0, toY_ = 0;
    std::function<void()> onComplete_;
    friend class NotePlacement;
};

}  // namespace gameplay
