#include "engine/table_store.h"

#include <cstddef>
#include <new>
#include <utility>

namespace tabulo {

void TableStore::clear() {
  header_.clear();
  header_.shrink_to_fit();
  rows_.release();
  arenas_.clear();
  spares_.clear();
}

void TableStore::clearKeepingChunks() {
  header_.clear();
  rows_.clear();
  try {
    // SpareChunks::take hands out the chunks added last first. The chunks
    // that were being filled go in first, so that the next load fills the
    // chunks whose pages are all in memory before it touches new pages in
    // their unused tails.
    std::vector<std::vector<platform::LargeBlock>> taken;
    taken.reserve(arenas_.size());
    for (const auto& arena : arenas_) taken.push_back(arena->takeChunks());
    std::vector<platform::LargeBlock> filling;
    filling.reserve(taken.size());
    for (auto& chunks : taken) {
      if (chunks.empty()) continue;
      filling.push_back(std::move(chunks.front()));
      chunks.erase(chunks.begin());
    }
    spares_.add(std::move(filling));
    for (auto& chunks : taken) spares_.add(std::move(chunks));
  } catch (const std::bad_alloc&) {
    // No room to list the spares: give everything back instead. The table
    // is empty either way.
    clear();
    return;
  }
  arenas_.clear();
}

void TableStore::releaseSpares() {
  spares_.clear();
  for (const auto& arena : arenas_) arena->dropUnusedTail();
  rows_.shrinkWhenHalfEmpty();
}

bool TableStore::containsZeroUnit() const {
  for (const auto& arena : arenas_) {
    if (arena->containsZeroUnit()) return true;
  }
  return false;
}

size_t TableStore::bytesHeld() const {
  size_t bytes = rows_.capacity() * sizeof(RowList::Entry);
  for (const auto& arena : arenas_) bytes += arena->bytesHeld();
  return bytes;
}

RowArena* TableStore::addArena(size_t chunkBytes) {
  const size_t chunk = RowArena::clampChunkBytes(chunkBytes);
  spares_.keepOnly(chunk, RowArena::largestSpareFor(chunk));
  arenas_.push_back(std::make_unique<RowArena>(chunk, &spares_));
  return arenas_.back().get();
}

void TableStore::reserveRows(size_t rows) {
  try {
    rows_.reserve(rows);
  } catch (const std::bad_alloc&) {
    // The rows may still fit one by one.
  }
}

void TableStore::appendRows(const std::vector<const unsigned char*>& blocks) {
  rows_.append(blocks.data(), blocks.size());
}

}  // namespace tabulo
