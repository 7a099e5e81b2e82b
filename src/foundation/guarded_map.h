// GuardedMap: a hash map whose walks keep a fixed, observable order, with a
// mutex beside it.
//
// Layout and order rules, which are observable (registries list their
// contents in this order):
//  - 17 order chains ("buckets") that never grow; they exist only while the
//    map has entries.
//  - Text keys hash as h = h * 33 + unit from 0 (unsigned 32-bit, up to the
//    first zero unit) and compare exactly; integer keys go to bucket
//    (key >> 4) % 17.
//  - A new key becomes the head of its bucket's chain; storing under an
//    existing key keeps its node and place.
//  - Walks go bucket 0 to 16, each chain from its head (newest first).
//  - Nodes come from blocks of 10, handed out in address order; freed nodes
//    are reused first; all blocks go when the map becomes empty.
//
// Lookups do not walk the chains: an open-addressed index of the nodes
// (linear probing, at most half full, doubled as it fills) finds a key in
// constant time however many entries the map holds. The chains are doubly
// linked, so that a removal unlinks its node at once, and a walk position
// is checked by the node's own state rather than by searching its chain.
//
// Thread safety: the primitives (lookup, valueSlot, remove, removeAll) do not
// lock; callers hold mutex() around them. The guarded forms (entryCount,
// firstPosition, nextEntry, set, erase) take the mutex themselves for one
// step. Lock rule for the whole module: a thread never holds two map mutexes
// at once, and never holds one while it does anything slow.
#ifndef TABULO_FOUNDATION_GUARDED_MAP_H_
#define TABULO_FOUNDATION_GUARDED_MAP_H_

#include <cstdint>
#include <utility>

#include "foundation/wide_string.h"
#include "platform/sync.h"

namespace tabulo {

// hash() places a key in its order chain; spread() in the lookup index.
struct TextKeyTraits {
  static uint32_t hash(const WideString& key) {
    uint32_t h = 0;
    for (const char16_t* u = key.buffer(); *u != 0; ++u) h = h * 33u + *u;
    return h;
  }
  static uint32_t spread(const WideString& key) { return hash(key); }
  static bool equal(const WideString& a, const WideString& b) { return a.compare(b) == 0; }
};

struct IntegerKeyTraits {
  static uint32_t hash(uint32_t key) { return key >> 4; }
  static uint32_t spread(uint32_t key) { return key; }
  static bool equal(uint32_t a, uint32_t b) { return a == b; }
};

template <typename Key, typename Value, typename Traits>
class GuardedMap {
 public:
  static constexpr uint32_t kBucketCount = 17;
  static constexpr int32_t kBlockSize = 10;

  struct Node {
    Node* next;      // in the order chain, or in the free list
    Node* previous;  // in the order chain
    uint32_t bucketIndex;
    uint32_t spread;  // Traits::spread(key)
    bool live;        // in a chain (and in the index), not free
    Key key;
    Value value;
  };

  // A walk position: before the first entry (state -1), at the end (state
  // 0), or at a node (state 1). A position is re-checked against its bucket
  // chain at every step, so a map changed between two steps of a walk ends
  // or skips ahead but never touches a freed node.
  struct Position {
    int32_t state = 0;
    const Node* node = nullptr;
    uint32_t bucket = 0;
    uint64_t epoch = 0;  // the node's blocks: those of this epoch only
    bool atEnd() const { return state == 0; }
  };

  GuardedMap() = default;
  // Waits for the mutex, then frees everything. Values that are pointers
  // are freed by the map's owner beforehand.
  ~GuardedMap() {
    mutex_.lock();
    removeAll();
    mutex_.unlock();
  }
  GuardedMap(const GuardedMap&) = delete;
  GuardedMap& operator=(const GuardedMap&) = delete;

  platform::Mutex& mutex() TABULO_RETURN_CAPABILITY(mutex_) { return mutex_; }

  // REQUIRES: mutex held (for every primitive below).
  Node* lookup(const Key& key, uint32_t* bucketIndex = nullptr) const TABULO_REQUIRES(mutex_) {
    if (bucketIndex != nullptr) *bucketIndex = Traits::hash(key) % kBucketCount;
    const uint32_t slot = findSlot(key, Traits::spread(key));
    return slot == kNoSlot ? nullptr : index_[slot];
  }

  Value* valueSlot(const Key& key) TABULO_REQUIRES(mutex_) {
    const uint32_t spread = Traits::spread(key);
    const uint32_t found = findSlot(key, spread);
    if (found != kNoSlot) return &index_[found]->value;
    if (buckets_ == nullptr) buckets_ = new Node*[kBucketCount]();
    if (2 * (static_cast<uint64_t>(count_) + 1) > indexCapacity_) growIndex();
    const uint32_t bucket = Traits::hash(key) % kBucketCount;
    Node* node = takeFreeNode();
    node->key = key;
    node->value = Value();
    node->bucketIndex = bucket;
    node->spread = spread;
    node->live = true;
    node->previous = nullptr;
    node->next = buckets_[bucket];
    if (node->next != nullptr) node->next->previous = node;
    buckets_[bucket] = node;
    placeInIndex(node);
    ++count_;
    return &node->value;
  }

  bool remove(const Key& key) TABULO_REQUIRES(mutex_) {
    const uint32_t slot = findSlot(key, Traits::spread(key));
    if (slot == kNoSlot) return false;
    Node* node = index_[slot];
    removeFromIndex(slot);
    if (node->previous != nullptr) {
      node->previous->next = node->next;
    } else {
      buckets_[node->bucketIndex] = node->next;
    }
    if (node->next != nullptr) node->next->previous = node->previous;
    node->key = Key();
    node->value = Value();
    node->live = false;
    node->previous = nullptr;
    node->next = freeList_;
    freeList_ = node;
    if (--count_ == 0) removeAll();
    return true;
  }

  void removeAll() TABULO_REQUIRES(mutex_) {
    delete[] buckets_;
    buckets_ = nullptr;
    delete[] index_;
    index_ = nullptr;
    indexCapacity_ = 0;
    ++epoch_;  // positions into the blocks freed below are dead
    count_ = 0;
    freeList_ = nullptr;
    while (blocks_ != nullptr) {
      Block* previous = blocks_->previous;
      delete blocks_;
      blocks_ = previous;
    }
  }

  int32_t countLocked() const TABULO_REQUIRES(mutex_) { return count_; }
  bool hasBuckets() const TABULO_REQUIRES(mutex_) { return buckets_ != nullptr; }
  int32_t blockCount() const TABULO_REQUIRES(mutex_) {
    int32_t n = 0;
    for (Block* b = blocks_; b != nullptr; b = b->previous) ++n;
    return n;
  }

  // Guarded forms: each takes the mutex for one step.
  int32_t entryCount() {
    platform::MutexLock lock(mutex_);
    return count_;
  }

  Position firstPosition() {
    platform::MutexLock lock(mutex_);
    Position position;
    position.state = count_ != 0 ? -1 : 0;
    position.epoch = epoch_;
    return position;
  }

  // Copies out the entry at `position` and advances it. Returns false, with
  // the position at the end, when no entry is left.
  bool nextEntry(Position* position, Key* key, Value* value) {
    platform::MutexLock lock(mutex_);
    const Node* node = nullptr;
    if (position->state == -1) {
      node = firstNodeFrom(0);
    } else if (position->state == 1) {
      node = stillAt(*position) ? position->node : firstNodeFrom(position->bucket + 1);
    }
    if (node == nullptr) {
      *position = Position();
      return false;
    }
    if (key != nullptr) *key = node->key;
    if (value != nullptr) *value = node->value;
    const Node* following = node->next != nullptr ? node->next : firstNodeFrom(node->bucketIndex + 1);
    if (following == nullptr) {
      *position = Position();
    } else {
      position->state = 1;
      position->node = following;
      position->bucket = following->bucketIndex;
      position->epoch = epoch_;
    }
    return true;
  }

  void set(const Key& key, const Value& value) {
    platform::MutexLock lock(mutex_);
    *valueSlot(key) = value;
  }

  bool erase(const Key& key) {
    platform::MutexLock lock(mutex_);
    return remove(key);
  }

  // Removes the entry under `key` and moves its value to *value, in one step
  // under the mutex: of two threads taking one key, exactly one gets it.
  bool take(const Key& key, Value* value) {
    platform::MutexLock lock(mutex_);
    Node* node = lookup(key);
    if (node == nullptr) return false;
    *value = std::move(node->value);
    return remove(key);
  }

  // Copies out the value under `key`; false when absent.
  bool find(const Key& key, Value* value) {
    platform::MutexLock lock(mutex_);
    Node* node = lookup(key);
    if (node == nullptr) return false;
    if (value != nullptr) *value = node->value;
    return true;
  }

 private:
  struct Block {
    Block* previous;
    Node nodes[kBlockSize];
  };

  Node* takeFreeNode() TABULO_REQUIRES(mutex_) {
    if (freeList_ == nullptr) {
      Block* block = new Block();
      block->previous = blocks_;
      blocks_ = block;
      // Pushed last to first so that the first node is handed out first.
      for (int32_t i = kBlockSize - 1; i >= 0; --i) {
        block->nodes[i].next = freeList_;
        freeList_ = &block->nodes[i];
      }
    }
    Node* node = freeList_;
    freeList_ = node->next;
    return node;
  }

  // Whether the node a position names is still in the chain it was in: its
  // blocks are those of this epoch (so the pointer is valid), and it is
  // live in the same bucket (freed and reused elsewhere is not the same).
  bool stillAt(const Position& position) const TABULO_REQUIRES(mutex_) {
    return position.epoch == epoch_ && position.node != nullptr && position.node->live &&
           position.node->bucketIndex == position.bucket;
  }

  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

  // The index slot where a spread value starts its probe.
  uint32_t homeSlot(uint32_t spread) const TABULO_REQUIRES(mutex_) {
    const uint32_t mixed = spread * 0x9E3779B1u;
    return (mixed ^ (mixed >> 15)) & (indexCapacity_ - 1);
  }

  uint32_t findSlot(const Key& key, uint32_t spread) const TABULO_REQUIRES(mutex_) {
    if (index_ == nullptr) return kNoSlot;
    const uint32_t mask = indexCapacity_ - 1;
    for (uint32_t slot = homeSlot(spread);; slot = (slot + 1) & mask) {
      const Node* node = index_[slot];
      if (node == nullptr) return kNoSlot;
      if (node->spread == spread && Traits::equal(node->key, key)) return slot;
    }
  }

  void placeInIndex(Node* node) TABULO_REQUIRES(mutex_) {
    const uint32_t mask = indexCapacity_ - 1;
    uint32_t slot = homeSlot(node->spread);
    while (index_[slot] != nullptr) slot = (slot + 1) & mask;
    index_[slot] = node;
  }

  // Empties `slot` and moves later entries of the same probe run back, so
  // that every entry stays reachable from its home slot without tombstones.
  void removeFromIndex(uint32_t slot) TABULO_REQUIRES(mutex_) {
    const uint32_t mask = indexCapacity_ - 1;
    uint32_t hole = slot;
    for (uint32_t at = (hole + 1) & mask; index_[at] != nullptr; at = (at + 1) & mask) {
      const uint32_t home = homeSlot(index_[at]->spread);
      // The entry may move into the hole unless its home lies cyclically
      // in (hole, at].
      const bool homeBetween = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
      if (homeBetween) continue;
      index_[hole] = index_[at];
      hole = at;
    }
    index_[hole] = nullptr;
  }

  // Doubles the index (16 slots at first) and places every live node again.
  void growIndex() TABULO_REQUIRES(mutex_) {
    const uint32_t capacity = indexCapacity_ == 0 ? 16 : indexCapacity_ * 2;
    Node** grown = new Node*[capacity]();
    delete[] index_;
    index_ = grown;
    indexCapacity_ = capacity;
    for (uint32_t bucket = 0; buckets_ != nullptr && bucket < kBucketCount; ++bucket) {
      for (Node* node = buckets_[bucket]; node != nullptr; node = node->next) placeInIndex(node);
    }
  }

  Node* firstNodeFrom(uint32_t bucket) const TABULO_REQUIRES(mutex_) {
    if (buckets_ == nullptr) return nullptr;
    for (; bucket < kBucketCount; ++bucket) {
      if (buckets_[bucket] != nullptr) return buckets_[bucket];
    }
    return nullptr;
  }

  // All fields below are guarded by mutex_.
  platform::Mutex mutex_;
  Node** buckets_ TABULO_GUARDED_BY(mutex_) = nullptr;
  int32_t count_ TABULO_GUARDED_BY(mutex_) = 0;
  Node* freeList_ TABULO_GUARDED_BY(mutex_) = nullptr;
  Block* blocks_ TABULO_GUARDED_BY(mutex_) = nullptr;
  Node** index_ TABULO_GUARDED_BY(mutex_) = nullptr;  // indexCapacity_ slots, a power of two
  uint32_t indexCapacity_ TABULO_GUARDED_BY(mutex_) = 0;
  uint64_t epoch_ TABULO_GUARDED_BY(mutex_) = 1;  // counts removeAll()s
};

// Value of the binding registry: a text and two integers held in the node.
template <typename Value>
using TextMap = GuardedMap<WideString, Value, TextKeyTraits>;
template <typename Value>
using IntegerMap = GuardedMap<uint32_t, Value, IntegerKeyTraits>;

}  // namespace tabulo

#endif  // TABULO_FOUNDATION_GUARDED_MAP_H_
