#pragma once
// 2D trigger areas: boxes that report when they start and stop overlapping.
//
//   Collider2D          a box (size, offset in the object's local units) with a tag; it joins
//                       the engine's TriggerWorld while enabled on an active object
//   TriggerWorld        engine.Extension<TriggerWorld>(): each fixed step, after FixedUpdate,
//                       finds the overlapping pairs and calls OnTriggerEnter2D / OnTriggerExit2D
//                       on the behaviours of both objects
//   FindOverlappingPairs, DiffContacts   the two halves of that step, on plain boxes
//
// Boxes are axis-aligned in world space: the local box is carried through the object's world
// transform (position, scale, rotation) and the world box is the rectangle around the result.
// Touching edges do not overlap. Two areas on one object never pair, and a pair where neither
// area is a trigger is a solid collision, which this engine does not simulate.
//
// An overlap also ends when one of its areas leaves the world: its object deactivated or
// destroyed, or the collider disabled. That exit is delivered at once, to both objects, even
// though one of them is now inactive (a behaviour that does not want it checks
// activeInHierarchy). If this happens while the step's own callbacks are running, an enter
// for that pair not yet delivered is dropped instead, so no side hears an enter without its
// exit. Each step delivers the ended overlaps first, then the new ones, in a fixed order.
//
// Broad phase: the boxes are kept sorted by their left edge (insertion sort, which is nearly
// free when things move a little per step) and swept once; only boxes whose x ranges overlap
// are compared. Every buffer keeps its capacity, so a steady step allocates nothing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class TriggerWorld;

class Collider2D : public Behaviour {
public:
    Vec2 size{1, 1};
    Vec2 offset;
    bool isTrigger = true;
    std::string tag;   // empty: the object's tag

    const std::string& Tag() const { return tag.empty() ? gameObject().tag : tag; }
    bool CompareTag(std::string_view t) const { return Tag() == t; }
    Rect WorldBox() const;
    // Overlapping as of the last fixed step (and not ended since).
    bool IsTouching(const Collider2D& other) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class TriggerWorld;
    static constexpr std::uint32_t kNoSlot = ~0u;
    std::uint32_t slot_ = kNoSlot;
    TriggerWorld* world_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
struct TriggerBox {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    std::uint32_t id = 0;      // pairs are reported by id
    std::uint32_t group = 0;   // boxes of one group never pair
    bool trigger = true;
};

// Pair key: the smaller id in the high half.
constexpr std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
    return a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
}
constexpr std::uint32_t PairFirst(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }
constexpr std::uint32_t PairSecond(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

// Sorts `boxes` by minX in place and writes the keys of every overlapping pair to `pairs`,
// in ascending order.
void FindOverlappingPairs(std::span<TriggerBox> boxes, std::vector<std::uint64_t>& pairs);
// Both inputs ascending. `began` gets the keys only in `after`, `ended` those only in `before`.
void DiffContacts(std::span<const std::uint64_t> before, std::span<const std::uint64_t> after,
                  std::vector<std::uint64_t>& began, std::vector<std::uint64_t>& ended);

// ---------------------------------------------------------------------------------------------
class TriggerWorld : public IEngineExtension, public IFrameSystem {
public:
    explicit TriggerWorld(Engine& engine);
    ~TriggerWorld() override;

    void Step(Engine& engine) override;
    std::size_t ColliderCount() const { return boxes_.size(); }
    std::size_t ContactCount() const { return contacts_.size(); }
    bool IsTouching(const Collider2D& a, const Collider2D& b) const;

private:
    friend class Collider2D;
    enum class Kind : std::uint8_t { Enter, Exit };
    struct Event {
        Kind kind;
        bool toA, toB;   // which sides still hear it
        Collider2D* a;
        Collider2D* b;
    };

    void Add(Collider2D& collider);
    void Remove(Collider2D& collider);
    void Dispatch();

    Engine& engine_;
    std::vector<Collider2D*> slots_;        // by slot; null when free
    std::vector<std::uint32_t> free_;
    std::vector<TriggerBox> boxes_;         // one per collider, kept in sweep order
    std::vector<std::uint64_t> contacts_;   // overlapping pairs, ascending
    std::vector<std::uint64_t> current_, began_, ended_;
    std::vector<Event> events_;
    std::size_t cursor_ = 0;                // the event being delivered
    bool dispatching_ = false;
};

}  // namespace engine
