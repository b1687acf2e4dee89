#include "gameplay/NoteItem.h"
#include "gameplay/Judging.h"

#include <algorithm>
#include <vector>

#include "engine/Animator.h"
#include "engine/Physics.h"
#include "engine/Render.h"
#include "engine/SongClock.h"
#include "gameplay/PlayServices.h"
#include "state/GameConfig.h"
#include "state/Signals.h"

namespace gameplay {

using namespace state;

namespace {
constexpr engine::Color kOpaque{1, 1, 1, 1};
constexpr engine::Color kInvisible{1, 1, 1, 0};
// The tail sprite is 0.44 units high at scale 1, so this y scale makes it `lenght` long.
constexpr float kTailSpriteHeight = 0.44f;
}  // namespace

// Places every falling note once a frame, after the routines (where a tween would step), so the
// frame's drawing shows each note where it stands when the frame is seen (the song clock's
// ShownNow).
class NotePlacement : public engine::IEngineExtension, public engine::IFrameSystem {
public:
    explicit NotePlacement(engine::Engine& engine) : engine_(engine) { engine.AddSystem(engine::FramePhase::Late, *this); }
    ~NotePlacement() override { engine_.RemoveSystem(*this); }

    void Add(NoteItem& note) {
        if (note.listed_) return;
        note.listed_ = true;
        notes_.push_back(&note);
    }

    void Step(engine::Engine& engine) override {
        const double now = engine.Extension<engine::SongClock>().ShownNow();
        // A completion may start another fall (appended, placed from the next frame on).
        const std::size_t count = notes_.size();
        for (std::size_t i = 0; i < count; ++i)
            if (NoteItem* note = notes_[i].Get(); note && note->moving_) note->Place(now);
        std::erase_if(notes_, [](const engine::Ref<NoteItem>& ref) {
            NoteItem* note = ref.Get();
            if (note && note->moving_) return false;
            if (note) note->listed_ = false;
            return true;
        });
    }

private:
    engine::Engine& engine_;
    std::vector<engine::Ref<NoteItem>> notes_;
};

void NoteItem::Awake() {
    if (!box) box = GetComponent<engine::Collider2D>();
    if (!animator) animator = GetComponent<engine::Animator>();
}

void NoteItem::SetData(int direct_, bool mustClick_, float lenght, float duration_, float time_) {
    StopMove();
    tail_ = lenght;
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
    Move(moveSeconds, std::move(onComplete), engine().Extension<engine::SongClock>().Now());
}

void NoteItem::Move(float moveSeconds, std::function<void()> onComplete, double startedMs) {
    fromY_ = transform().localPosition.y;
    toY_ = -2 * screenHeight;
    startMs_ = startedMs;
    durationMs_ = static_cast<double>(moveSeconds) * 1000;
    onComplete_ = std::move(onComplete);
    moving_ = true;
    engine().Extension<NotePlacement>().Add(*this);
    Place(engine().Extension<engine::SongClock>().ShownNow());
}

void NoteItem::StopMove() {
    moving_ = false;
    onComplete_ = nullptr;
}

void NoteItem::OnDisable() { StopMove(); }

float NoteItem::HeightAt(double ms) const {
    if (!moving_) return transform().localPosition.y;
    const double t = durationMs_ > 0 ? std::clamp((ms - startMs_) / durationMs_, 0.0, 1.0) : 1.0;
    return static_cast<float>(fromY_ + (static_cast<double>(toY_) - fromY_) * t);
}

std::optional<double> NoteItem::TimeAtHeight(float y) const {
    if (!moving_ || toY_ == fromY_) return std::nullopt;
    return startMs_ + (static_cast<double>(y) - fromY_) / (static_cast<double>(toY_) - fromY_) * durationMs_;
}

bool NoteItem::OverlapsAt(const engine::Collider2D& area, double ms) const {
    if (!box) return false;
    // The notes' container is not scaled, so a local height difference is a world one.
    engine::Rect mine = box->WorldBox();
    mine.center.y += HeightAt(ms) - transform().localPosition.y;
    return mine.Overlaps(area.WorldBox());
}

void NoteItem::Place(double ms) {
    if (!moving_) return;
    transform().localPosition.y = HeightAt(ms);
    if (ms < startMs_ + durationMs_) return;
    moving_ = false;
    if (auto done = std::move(onComplete_)) {
        onComplete_ = nullptr;
        done();
    }
}

void NoteItem::HideArrow() { sprite_arrow->gameObject().SetActive(false); }

void NoteItem::FixedUpdate() {
    if (eat) return;
    if (transform().localPosition.y <= gameplay::kOpponentLine - screenHeight) {
        Signals::Get<StartEatNotMustNoteSignal>().Dispatch(this);
        eat = true;
    }
}

void NoteItem::OnTriggerEnter2D(engine::Collider2D& other) {
    if (!other.CompareTag("Activator")) return;
    // A press judged at its own moment can take a long note whose arrival here the fixed step
    // has not seen yet; that note is held, and hearing of its arrival now must not undo that.
    if (status != Status::EATING) status = Status::CAN_EAT;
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

}  // namespace gameplay
