#include "engine/table_store.h"

namespace tabulo {

void TableStore::clear() {
  header_.clear();
  header_.shrink_to_fit();
  rows_.clear();
  rows_.shrink_to_fit();
  arenas_.clear();
}

bool TableStore::containsZeroUnit() const {
  for (const auto& arena : arenas_) {
    if (arena->containsZeroUnit()) return true;
  }
  return false;
}

RowArena* TableStore::addArena() {
  arenas_.push_back(std::make_unique<RowArena>());
  return arenas_.back().get();
}

void TableStore::appendRows(const std::vector<const unsigned char*>& blocks) {
  rows_.insert(rows_.end(), blocks.begin(), blocks.end());
}

}  // namespace tabulo
