#include "engine/spare_chunks.h"

#include <utility>

namespace tabulo {

void SpareChunks::add(std::vector<platform::LargeBlock> chunks) {
  platform::MutexLock lock(mutex_);
  // Room first, so that a failure leaves every chunk where it was: listed
  // here or still in `chunks`, which frees them.
  chunks_.reserve(chunks_.size() + chunks.size());
  for (platform::LargeBlock& chunk : chunks) chunks_.push_back(std::move(chunk));
}

void SpareChunks::keepOnly(size_t minBytes, size_t maxBytes) {
  platform::MutexLock lock(mutex_);
  for (size_t i = 0; i < chunks_.size();) {
    const size_t size = chunks_[i].size();
    if (size < minBytes || size > maxBytes) {
      chunks_[i] = std::move(chunks_.back());  // frees the unfit chunk
      chunks_.pop_back();
    } else {
      ++i;
    }
  }
}

platform::LargeBlock SpareChunks::take(size_t minBytes, size_t maxBytes) {
  platform::MutexLock lock(mutex_);
  for (size_t i = chunks_.size(); i > 0; --i) {
    const size_t size = chunks_[i - 1].size();
    if (size >= minBytes && size <= maxBytes) {
      platform::LargeBlock chunk = std::move(chunks_[i - 1]);
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      return chunk;
    }
  }
  return platform::LargeBlock();
}

void SpareChunks::clear() {
  std::vector<platform::LargeBlock> chunks;
  {
    platform::MutexLock lock(mutex_);
    chunks.swap(chunks_);
  }
}

}  // namespace tabulo
