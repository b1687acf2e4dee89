#include "gameplay/NoteItem.h"

#include "engine/Animator.h"
#include "engine/Physics.h"
#include "engine/Render.h"
#include "gameplay/PlayServices.h"
#include "state/GameConfig.h"
#include "state/Signals.h"

namespace {
constexpr engine::Color kOpaque{1, 1, 1, 1};
constexpr engine::Color kInvisible{1, 1, 1, 0};
// The tail sprite is 0.44 units high at scale 1, so this y scale makes it `lenght` long.
constexpr float kTailSpriteHeight = 0.44f;
}  // namespace

void NoteItem::Awake() {
    if (!box) box = GetComponent<engine::Collider2D>();
    if (!animator) animator = GetComponent<engine::Animator>();
}

void NoteItem::SetData(int direct_, bool mustClick_, float lenght, float duration_, float time_) {
    direct = direct_;
    time = time_;
    mustClick = mustClick_;
    duration = duration_;
    status = Status::MOVING;

    sprite_arrow->gameObject().SetActive(true);
    sprite_arrow->color = kInvisible;
    if (mustClick) {
        sprite_arrow->color = kOpaque;
        sprite_arrow->sprite = listArrowSprite[static_cast<std::size_t>(direct)];
        eat = true;
    } else {
        eat = false;
    }

    if (lenght > 0) {
        animator->SetEnabled(true);
        animator->Play("longNote");
        sprite_tail->gameObject().SetActive(true);
        sprite_tail->color = kInvisible;
        if (mustClick) {
            sprite_tail->color = kOpaque;
            sprite_tail->sprite = listTailSprite[static_cast<std::size_t>(direct)];
        }
        engine::Transform& tail = sprite_tail->transform();
        tail.localScale = {80, lenght / kTailSpriteHeight, 0};
        tail.localPosition = {0, lenght / 2, 1};
        box->size = {180, lenght + 110};
        box->offset = {0, lenght / 2 + 45};
        type = NoteType::LONG;
    } else {
        animator->SetEnabled(false);
        sprite_tail->gameObject().SetActive(false);
        box->size = {180, 200};
        box->offset = {0, 0};
        type = NoteType::SHORT;
    }
}

void NoteItem::Move(float moveSeconds, std::function<void()> onComplete) {
    const engine::Vec3 end{transform().localPosition.x, -2 * screenHeight, 0};
    engine::TweenOptions options;
    options.ease = engine::Ease::Linear;
    options.onComplete = std::move(onComplete);
    play::TweensOf(engine()).MoveLocal(transform(), end, moveSeconds, std::move(options));
}

void NoteItem::HideArrow() { sprite_arrow->gameObject().SetActive(false); }

void NoteItem::FixedUpdate() {
    if (eat) return;
    if (transform().localPosition.y <= 180 - screenHeight) {
        Signals::Get<StartEatNotMustNoteSignal>().Dispatch(this);
        eat = true;
    }
}

void NoteItem::OnTriggerEnter2D(engine::Collider2D& other) {
    if (!other.CompareTag("Activator")) return;
    status = Status::CAN_EAT;
    if (GameConfig::ShowTutorial() && mustClick) Signals::Get<ShowTutorialSignal>().Dispatch(direct);
}

void NoteItem::OnTriggerExit2D(engine::Collider2D& other) {
    // A note just handed back to its pool hears the end of its overlaps; it is not in play.
    if (!gameObject().activeInHierarchy()) return;
    if (other.CompareTag("Activator")) {
        if (type == NoteType::SHORT || status == Status::CAN_EAT) {
            status = Status::MISS;
            Signals::Get<MissSignal>().Dispatch(this);
        }
    } else if (other.CompareTag("EatLongNote") && type == NoteType::LONG) {
        if (mustClick) Signals::Get<EatLongNoteSignal>().Dispatch(direct);
        else Signals::Get<FinishEatNotMustNoteSignal>().Dispatch(this);
    }
}
