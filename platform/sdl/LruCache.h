#pragma once
// A map that forgets its least recently used entries beyond a fixed size. Rendered text lives
// here: a score label that changes every frame would otherwise leave a texture per value.
//
// Every slot is made when the cache is: entries sit in one array linked from newest to
// oldest, found through an open-addressing index (linear probing, at most half full, with
// backward-shift removal so no tombstones pile up). A new entry takes a free slot or the
// oldest one, and its key is assigned into the slot's key, so once the keys have storage
// enough (PrepareKeys) neither Find nor Insert allocates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace platform::sdl {

template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
public:
    using Evict = std::function<void(Value&)>;

    LruCache(std::size_t capacity, Evict onEvict)
        : capacity_(capacity ? capacity : 1), onEvict_(std::move(onEvict)), slots_(capacity_) {
        std::size_t size = 2;
        while (size < 2 * capacity_) size *= 2;
        index_.assign(size, kNone);
    }
    ~LruCache() { Clear(); }
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // The entry, now the most recently used; null when absent.
    Value* Find(const Key& key) {
        const std::size_t at = Locate(key, Hash{}(key));
        if (index_[at] == kNone) return nullptr;
        const std::uint32_t slot = index_[at];
        Unlink(slot);
        LinkNewest(slot);
        return &slots_[slot].value;
    }

    // Adds or replaces an entry, evicting the oldest one when the cache is full.
    Value& Insert(const Key& key, Value value) {
        const std::size_t hash = Hash{}(key);
        std::size_t at = Locate(key, hash);
        std::uint32_t slot = index_[at];
        if (slot != kNone) {
            if (onEvict_) onEvict_(slots_[slot].value);
            Unlink(slot);
        } else {
            if (size_ < capacity_) {
                slot = static_cast<std::uint32_t>(size_++);
            } else {
                slot = oldest_;
                if (onEvict_) onEvict_(slots_[slot].value);
                Unlink(slot);
                Unindex(Locate(slots_[slot].key, slots_[slot].hash));
                at = Locate(key, hash);   // the removal may have shifted the probe sequence
            }
            slots_[slot].key = key;
            slots_[slot].hash = hash;
            index_[at] = slot;
        }
        slots_[slot].value = std::move(value);
        LinkNewest(slot);
        return slots_[slot].value;
    }

    void Clear() {
        for (std::uint32_t slot = newest_; slot != kNone; slot = slots_[slot].older)
            if (onEvict_) onEvict_(slots_[slot].value);
        std::fill(index_.begin(), index_.end(), kNone);
        newest_ = oldest_ = kNone;
        size_ = 0;
    }

    // Lets every slot's key make room ahead of time (a text key reserves its string), so
    // that keys later assigned into the slots fit without allocating.
    template <class Prepare> void PrepareKeys(Prepare prepare) {
        for (Slot& slot : slots_) prepare(slot.key);
    }

    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }

private:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    struct Slot {
        Key key{};
        Value value{};
        std::size_t hash = 0;
        std::uint32_t newer = kNone, older = kNone;
    };

    std::size_t Mask() const { return index_.size() - 1; }

    // The index position holding the key, or the empty position where it would go.
    std::size_t Locate(const Key& key, std::size_t hash) const {
        std::size_t at = hash & Mask();
        while (index_[at] != kNone) {
            const Slot& slot = slots_[index_[at]];
            if (slot.hash == hash && slot.key == key) return at;
            at = (at + 1) & Mask();
        }
        return at;
    }

    // Empties an index position, moving later entries of the same run back into the hole
    // when the hole lies on their probe path.
    void Unindex(std::size_t hole) {
        for (std::size_t next = (hole + 1) & Mask(); index_[next] != kNone; next = (next + 1) & Mask()) {
            const std::size_t home = slots_[index_[next]].hash & Mask();
            if (((next - home) & Mask()) >= ((next - hole) & Mask())) {
                index_[hole] = index_[next];
                hole = next;
            }
        }
        index_[hole] = kNone;
    }

    void Unlink(std::uint32_t slot) {
        Slot& s = slots_[slot];
        if (s.newer != kNone) slots_[s.newer].older = s.older;
        else if (newest_ == slot) newest_ = s.older;
        if (s.older != kNone) slots_[s.older].newer = s.newer;
        else if (oldest_ == slot) oldest_ = s.newer;
        s.newer = s.older = kNone;
    }

    void LinkNewest(std::uint32_t slot) {
        Slot& s = slots_[slot];
        s.newer = kNone;
        s.older = newest_;
        if (newest_ != kNone) slots_[newest_].newer = slot;
        newest_ = slot;
        if (oldest_ == kNone) oldest_ = slot;
    }

    std::size_t capacity_;
    Evict onEvict_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> index_;
    std::uint32_t newest_ = kNone, oldest_ = kNone;
    std::size_t size_ = 0;
};

}  // namespace platform::sdl
