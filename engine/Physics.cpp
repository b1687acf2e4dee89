/*
 * Tracks which collider boxes overlap and tells the objects on both sides when a contact begins or
 * ends. Enabling a collider adds it to the TriggerWorld and disabling it takes it out. Each fixed
 * step measures the boxes, sweeps them for overlapping pairs, compares the sorted pair keys with
 * those of the step before and queues the differences as events. Dispatch then delivers the queue,
 * during which handlers may add or remove colliders. A collider's slot number ties it together: it
 * is the box id and half of each pair key.
 */
#include "engine/Physics.h"

#include <algorithm>
#include <cmath>

namespace engine {

// A 2 x 1 box turned by 90 degrees has m01 = -1 and m10 = 1, which gives width 1 and height 2.
// Absolute values keep the size positive under mirrored scales or negative sizes.
Rect Collider2D::WorldBox() const {
    const Affine2 m = transform().LocalToWorld();
    const Vec2 center = m.Apply(offset);
    const float w = std::abs(size.x), h = std::abs(size.y);
    // The rectangle around the transformed box: each world axis gathers both local axes.
    return {center, {std::abs(m.m00) * w + std::abs(m.m01) * h, std::abs(m.m10) * w + std::abs(m.m11) * h}};
}

bool Collider2D::IsTouching(const Collider2D& other) const { return world_ && world_->IsTouching(*this, other); }

void Collider2D::OnEnable() { engine().Extension<TriggerWorld>().Add(*this); }

void Collider2D::OnDisable() {
    // world_ is null once the world has been destroyed, because its destructor clears it.
    if (world_) world_->Remove(*this);
}

// ---------------------------------------------------------------------------------------------
void FindOverlappingPairs(std::span<TriggerBox> boxes, std::vector<std::uint64_t>& pairs) {
    pairs.clear();
    // Insertion sort: after a small move the order is almost right, so this is about linear.
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        const TriggerBox moving = boxes[i];
        std::size_t j = i;
        // Strictly greater, so boxes with equal minX keep their order and are not moved for
        // nothing.
        for (; j > 0 && boxes[j - 1].minX > moving.minX; --j) boxes[j] = boxes[j - 1];
        boxes[j] = moving;
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const TriggerBox& a = boxes[i];
        // With boxes sorted by minX, the first one starting at or past a.maxX ends the scan, as
        // all later ones start there or further on. Boxes that only share an edge do not overlap:
        // 0..2 and 2..3 make no pair.
        for (std::size_t j = i + 1; j < boxes.size() && boxes[j].minX < a.maxX; ++j) {
            const TriggerBox& b = boxes[j];
            // Boxes of the same object never pair, and at least one side must be a trigger.
            if (a.group == b.group || !(a.trigger || b.trigger)) continue;
            if (a.minX < b.maxX && a.minY < b.maxY && b.minY < a.maxY) pairs.push_back(PairKey(a.id, b.id));
        }
    }
    // DiffContacts and the binary search in IsTouching both need the keys in ascending order.
    std::sort(pairs.begin(), pairs.end());
}

void DiffContacts(std::span<const std::uint64_t> before, std::span<const std::uint64_t> after,
                  std::vector<std::uint64_t>& began, std::vector<std::uint64_t>& ended) {
    began.clear();
    ended.clear();
    // Walks both sorted lists in step: a key only in `before` has ended, one only in `after` has
    // begun. Before {1, 3} and after {3, 4} give ended {1} and began {4}.
    std::size_t i = 0, j = 0;
    while (i < before.size() || j < after.size()) {
        if (j == after.size() || (i < before.size() && before[i] < after[j])) {
            ended.push_back(before[i++]);
        } else if (i == before.size() || after[j] < before[i]) {
            began.push_back(after[j++]);
        } else {
            ++i, ++j;
        }
    }
}

// ---------------------------------------------------------------------------------------------
TriggerWorld::TriggerWorld(Engine& engine) : engine_(engine) {
    slots_.reserve(256);
    boxes_.reserve(256);
    contacts_.reserve(256);
    current_.reserve(256);
    began_.reserve(64);
    ended_.reserve(64);
    events_.reserve(64);
    engine.AddSystem(FramePhase::FixedStep, *this);
}

TriggerWorld::~TriggerWorld() {
    engine_.RemoveSystem(*this);
    // Colliders may outlive the world; clearing their link keeps a later OnDisable from calling
    // into it.
    for (Collider2D* c : slots_)
        if (c) c->world_ = nullptr, c->slot_ = Collider2D::kNoSlot;
}

void TriggerWorld::Add(Collider2D& collider) {
    if (collider.world_) return;
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
        slots_[slot] = &collider;
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(&collider);
    }
    collider.slot_ = slot;
    collider.world_ = this;
    // Its bounds are measured at the next step; until then it overlaps nothing.
    boxes_.push_back({0, 0, 0, 0, slot, 0, collider.isTrigger});
    // Back during the callbacks that saw it leave: an exit still queued from its previous stay
    // goes to the other side only.
    for (std::size_t i = cursor_ + 1; dispatching_ && i < events_.size(); ++i) {
        if (events_[i].a == &collider) events_[i].toA = false;
        if (events_[i].b == &collider) events_[i].toB = false;
    }
}

void TriggerWorld::Remove(Collider2D& collider) {
    if (collider.world_ != this) return;
    const std::uint32_t slot = collider.slot_;
    // Each added collider has exactly one box, so the search finds it. Erasing keeps the others in
    // their sorted order.
    boxes_.erase(std::find_if(boxes_.begin(), boxes_.end(), [&](const TriggerBox& b) { return b.id == slot; }));

    std::size_t kept = 0;
    for (std::uint64_t key : contacts_) {
        if (PairFirst(key) != slot && PairSecond(key) != slot) {
            // Kept keys slide down in place, so contacts_ stays sorted.
            contacts_[kept++] = key;
            continue;
        }
        Collider2D* other = slots_[PairFirst(key) == slot ? PairSecond(key) : PairFirst(key)];
        // contacts_ already holds pairs whose Enter is still queued. Such an Enter is cancelled
        // for both sides and no Exit is queued, so neither hears of a contact that was never
        // announced.
        bool enterPending = false;
        for (std::size_t i = cursor_ + 1; dispatching_ && i < events_.size(); ++i) {
            Event& e = events_[i];
            if (e.kind == Kind::Enter && (e.toA || e.toB) &&
                ((e.a == &collider && e.b == other) || (e.a == other && e.b == &collider))) {
                e.toA = e.toB = false;
                enterPending = true;
            }
        }
        if (!enterPending) events_.push_back({Kind::Exit, true, true, &collider, other});
    }
    contacts_.resize(kept);

    slots_[slot] = nullptr;
    free_.push_back(slot);
    collider.slot_ = Collider2D::kNoSlot;
    collider.world_ = nullptr;
    // During a dispatch the running loop reaches the new events itself; otherwise they are
    // delivered now, before Remove returns.
    if (!dispatching_) Dispatch();
}

bool TriggerWorld::IsTouching(const Collider2D& a, const Collider2D& b) const {
    if (a.world_ != this || b.world_ != this) return false;
    return std::binary_search(contacts_.begin(), contacts_.end(), PairKey(a.slot_, b.slot_));
}

void TriggerWorld::Step(Engine&) {
    // Updated in place, so boxes_ keeps the order of the last sort and the next one has little to
    // do.
    for (TriggerBox& box : boxes_) {
        const Collider2D& c = *slots_[box.id];
        const Rect r = c.WorldBox();
        box.minX = r.Left();
        box.maxX = r.Right();
        box.minY = r.Bottom();
        box.maxY = r.Top();
        box.group = c.gameObject().handle().index;
        box.trigger = c.isTrigger;
    }
    FindOverlappingPairs(boxes_, current_);
    DiffContacts(contacts_, current_, began_, ended_);
    // Must come after the comparison and before Dispatch, since IsTouching and Remove read
    // contacts_ from inside callbacks.
    contacts_.swap(current_);
    // The slots of ended pairs are still filled, because Remove drops a collider's contacts when
    // it frees its slot. Exits are queued ahead of enters.
    for (std::uint64_t key : ended_) events_.push_back({Kind::Exit, true, true, slots_[PairFirst(key)], slots_[PairSecond(key)]});
    for (std::uint64_t key : began_) events_.push_back({Kind::Enter, true, true, slots_[PairFirst(key)], slots_[PairSecond(key)]});
    Dispatch();
}

// Events are read by index and copied out: a callback may append to the list (an exit of an
// area that its handler switched off) or cancel an entry further on.
void TriggerWorld::Dispatch() {
    dispatching_ = true;
    for (cursor_ = 0; cursor_ < events_.size(); ++cursor_) {
        // The copy also fixes who is told: if a's handler disables its collider on Enter, b still
        // gets this Enter and then the Exit that Remove appended.
        const Event e = events_[cursor_];
        if (e.kind == Kind::Enter) {
            if (e.toA) e.a->gameObject().SendTriggerEnter2D(*e.b);
            if (e.toB) e.b->gameObject().SendTriggerEnter2D(*e.a);
        } else {
            if (e.toA) e.a->gameObject().SendTriggerExit2D(*e.b);
            if (e.toB) e.b->gameObject().SendTriggerExit2D(*e.a);
        }
    }
    events_.clear();
    cursor_ = 0;
    dispatching_ = false;
}

}  // namespace engine
