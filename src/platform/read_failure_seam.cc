// The read-failure seam shared by both backends (see file.h). It is a
// portable part of the platform layer: the backends ask it before each read.
#include "platform/read_failure_seam.h"

#include <atomic>

namespace tabulo::platform {
namespace {
std::atomic<int64_t> gReadBudget{-1};  // bytes left before reads fail; -1: never
std::atomic<size_t> gReadPiece{0};     // the most a read returns; 0: no limit
}  // namespace

void failReadsAfter(int64_t bytes) { gReadBudget.store(bytes); }
void limitReadPieces(size_t bytes) { gReadPiece.store(bytes); }

size_t allowedReadSize(size_t wanted, bool* fail) {
  *fail = false;
#if defined(TABULO_TEST_SEAMS)
  const size_t piece = gReadPiece.load();
  if (piece != 0 && wanted > piece) wanted = piece;
  // Reads on several threads at once take their shares of the budget one
  // at a time, so that it never runs below zero (which would turn it off).
  int64_t budget = gReadBudget.load();
  for (;;) {
    if (budget < 0) return wanted;
    if (budget == 0) {
      *fail = true;
      return 0;
    }
    const size_t allowed =
        static_cast<size_t>(budget) < wanted ? static_cast<size_t>(budget) : wanted;
    if (gReadBudget.compare_exchange_weak(budget, budget - static_cast<int64_t>(allowed))) {
      return allowed;
    }
  }
#else
  return wanted;
#endif
}

}  // namespace tabulo::platform
