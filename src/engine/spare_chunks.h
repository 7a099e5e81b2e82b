// SpareChunks: the chunks of a table that a load replaces, lent to the
// arenas of that load.
//
// Memory that a table already touched costs no page faults and no zeroing,
// so a load that replaces a table writes its rows there first. The arenas of
// both loading threads take spares one chunk at a time, when they need one,
// so no spare sits idle in one arena while the other asks the system for
// more; chunks of a size that no arena of the load takes are freed as soon
// as the load knows its chunk size. A reload thus never holds more than the
// table before plus the part of the new one that did not fit in it, and
// usually no more than the larger of the two.
//
// Thread safety: every member may be called from any thread; mutex_ guards
// chunks_.
#ifndef TABULO_ENGINE_SPARE_CHUNKS_H_
#define TABULO_ENGINE_SPARE_CHUNKS_H_

#include <cstddef>
#include <vector>

#include "platform/large_block.h"
#include "platform/sync.h"

namespace tabulo {

class SpareChunks {
 public:
  SpareChunks() = default;
  SpareChunks(const SpareChunks&) = delete;
  SpareChunks& operator=(const SpareChunks&) = delete;

  void add(std::vector<platform::LargeBlock> chunks);
  // Frees every spare smaller than `minBytes` or larger than `maxBytes`.
  void keepOnly(size_t minBytes, size_t maxBytes);
  // A spare of `minBytes` to `maxBytes`, or an empty block when none is left.
  platform::LargeBlock take(size_t minBytes, size_t maxBytes);
  // Frees every spare.
  void clear();

 private:
  platform::Mutex mutex_;
  std::vector<platform::LargeBlock> chunks_ TABULO_GUARDED_BY(mutex_);
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_SPARE_CHUNKS_H_
