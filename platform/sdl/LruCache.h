#pragma once
// A map that forgets its least recently used entries beyond a fixed size. Rendered text lives
// here: a score label that changes every frame would otherwise leave a texture per value.
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace platform::sdl {

template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
public:
    using Evict = std::function<void(Value&)>;

    LruCache(std::size_t capacity, Evict onEvict) : capacity_(capacity ? capacity : 1), onEvict_(std::move(onEvict)) {}
    ~LruCache() { Clear(); }
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // The entry, now the most recently used; null when absent.
    Value* Find(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return nullptr;
        entries_.splice(entries_.begin(), entries_, found->second);
        return &found->second->second;
    }

    // Adds or replaces an entry, then evicts the oldest ones past the capacity.
    Value& Insert(const Key& key, Value value) {
        if (auto found = index_.find(key); found != index_.end()) {
            if (onEvict_) onEvict_(found->second->second);
            entries_.erase(found->second);
            index_.erase(found);
        }
        entries_.emplace_front(key, std::move(value));
        index_.emplace(key, entries_.begin());
        while (entries_.size() > capacity_) {
            auto& oldest = entries_.back();
            if (onEvict_) onEvict_(oldest.second);
            index_.erase(oldest.first);
            entries_.pop_back();
        }
        return entries_.front().second;
    }

    void Clear() {
        if (onEvict_)
            for (auto& entry : entries_) onEvict_(entry.second);
        entries_.clear();
        index_.clear();
    }

    std::size_t Size() const { return entries_.size(); }
    std::size_t Capacity() const { return capacity_; }

private:
    using Entries = std::list<std::pair<Key, Value>>;
    std::size_t capacity_;
    Evict onEvict_;
    Entries entries_;
    std::unordered_map<Key, typename Entries::iterator, Hash> index_;
};

}  // namespace platform::sdl
