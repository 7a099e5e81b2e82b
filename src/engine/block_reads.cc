#include "engine/block_reads.h"

#include <algorithm>
#include <vector>

#include "platform/byte_positions.h"
#include "platform/thread.h"

namespace tabulo {
namespace {

// The units that cut the text, as bytes and UTF-16 units alike.
constexpr char kLineFeed = '\n';
constexpr char kQuote = '"';
constexpr char kTab = '\t';
constexpr char kEndOfText = 0x1A;  // Ctrl-Z
constexpr size_t kNone = static_cast<size_t>(-1);

// Units read past a block's end at first, for the record that crosses into
// the next block: most lines are far shorter, and a longer one is read on
// in steps that double. Small blocks (in tests) read on by a quarter.
constexpr size_t kReadOnUnits = 4096;

// How far back from a block boundary the line it falls in is looked for,
// to guess the parity there.
constexpr size_t kGuessUnits = 1024;

// The parity guessed at `at`, a function of the text alone, so that the
// readers of the blocks on either side of a boundary guess alike: that of
// the quotes after the last LF in the `window` units before it, as if that
// LF lay outside quotes (even without one), unless the quote rules then
// meet a quote where no cell may open (quote_parity.h), which a plain cell
// seldom holds: the LF then lay inside a quoted cell, and the parity is
// the other one. Only a boundary after a line end inside a quoted cell and
// before its next quote is guessed wrong. REQUIRES: window <= at.
template <typename Unit>
bool guessAt(const Unit* data, size_t at, size_t window) {
  size_t line = at;
  while (line > at - window && data[line - 1] != kLineFeed) --line;
  if (line == at - window) return false;  // no LF in the window
  bool odd = false;
  bool inside = false;
  bool mayOpen = true;  // after the LF, a TAB or a closing quote
  bool stray = false;
  for (size_t p = line; p < at; ++p) {
    const Unit unit = data[p];
    if (unit == kQuote) {
      stray = stray || (!inside && !mayOpen);
      inside = !inside;
      odd = !odd;
      mayOpen = !inside;
    } else {
      mayOpen = unit == kTab;
    }
  }
  return stray ? !odd : odd;
}

// Spins of a wait for the block before (which counts the quotes of one
// block, some microseconds) before the waiting thread yields its processor
// at every look: the thread it waits for may have none.
constexpr int kSpinsBeforeYield = 4000;

// The first p in [from, to) where a record starts: data[p - 1] is an LF and
// the quotes before p are even. *odd is the parity at `from` and comes
// back as the parity at the p found, or at `to`. *quotes and *endOfText
// are set when [from, p) holds a quote or a Ctrl-Z. Without `quoting`, no
// quote counts. Returns kNone when no record starts there.
// REQUIRES: from >= 1.
template <typename Unit>
size_t firstRecordStart(const Unit* data, size_t from, size_t to, bool quoting, bool* odd,
                        bool* quotes, bool* endOfText) {
  for (size_t p = from; p < to; ++p) {
    if (data[p - 1] == kLineFeed && !*odd) return p;
    const Unit unit = data[p];
    if (unit == kQuote && quoting) {
      *odd = !*odd;
      *quotes = true;
    } else if (unit == kEndOfText) {
      *endOfText = true;
    }
  }
  return kNone;
}

// The blocks of `blockUnits` units of `unitBytes` that a file of
// `fileBytes` holds from byte `textStart` on; the last one reads to the
// file's end.
uint64_t blocksIn(uint64_t fileBytes, uint64_t textStart, size_t blockUnits, size_t unitBytes) {
  const uint64_t blockBytes = uint64_t{blockUnits} * unitBytes;
  if (fileBytes <= textStart + blockBytes) return 1;
  return (fileBytes - textStart + blockBytes - 1) / blockBytes;
}

// Pauses that a reader waits for the block before it to be counted by its
// own reader, which is about to or has just read it, before it counts the
// block itself (some tens of microseconds: about a tenth of a parse).
constexpr int kSpinsBeforeCounting = 500;

// Units a reader counts at a time in a block that is not its own.
constexpr size_t kCountUnits = 8192;

size_t unitBytesOf(const BlockText& text) { return text.units ? 2 : 1; }

// The parity of `value` in `count` units, stopping at Ctrl-Z, for either
// kind of unit.
platform::ValueParity valueParityOf(const char16_t* units, size_t count, char value) {
  return platform::valueParity(units, count, value, kEndOfText);
}

platform::ValueParity valueParityOf(const char* bytes, size_t count, char value) {
  return platform::valueParity(reinterpret_cast<const unsigned char*>(bytes), count,
                               static_cast<unsigned char>(value), kEndOfText);
}

}  // namespace

BlockReads::BlockReads(const platform::ReadFile* file, uint64_t textStart, size_t blockBytes,
                       uint64_t fileBytes, const BlockText& text,
                       const std::atomic<bool>* stopRequested, bool guessing)
    : file_(file),
      textStart_(textStart),
      blockUnits_(std::max<size_t>(2, blockBytes / unitBytesOf(text))),
      readOnUnits_(std::min(kReadOnUnits, blockUnits_ / 4 + 1)),
      text_(text),
      stopRequested_(stopRequested),
      guessing_(guessing || !text.quoting),
      blockCount_(blocksIn(fileBytes, textStart, blockUnits_, unitBytesOf(text))) {
  if (guessing_) return;
  const auto entries = static_cast<size_t>(blockCount_);
  atStart_ = std::make_unique<std::atomic<Parity>[]>(entries);
  own_ = std::make_unique<std::atomic<Parity>[]>(entries);
  for (size_t k = 0; k < entries; ++k) {
    atStart_[k].store(kUnknown, std::memory_order_relaxed);
    own_[k].store(kUnknown, std::memory_order_relaxed);
  }
  // The first block starts a record, behind no quote.
  atStart_[0].store(kEven, std::memory_order_relaxed);
}

void BlockReads::passOn(uint64_t index, Parity parity) {
  if (guessing_ || index >= blockCount_) return;
  Parity unknown = kUnknown;
  atStart_[index].compare_exchange_strong(unknown, parity, std::memory_order_acq_rel);
}

bool BlockReads::publishOwn(uint64_t index, bool odd) {
  Parity stands = own_[index].load(std::memory_order_acquire);
  for (;;) {
    if (stands == kEven || stands == kOdd) return stands == kOdd;
    if (own_[index].compare_exchange_weak(stands, parityOf(odd), std::memory_order_acq_rel)) {
      return odd;
    }
  }
}

bool BlockReads::parityAtStart(uint64_t index) {
  // Blocks from here on have not been counted by this wait yet: each is
  // counted once at most, also where its count fails.
  uint64_t uncounted = 0;
  for (int spins = 0;; ++spins) {
    const Parity parity = atStart_[index].load(std::memory_order_acquire);
    if (parity == kBroken) throw BlockChainBroken();
    if (parity != kUnknown) return parity == kOdd;
    if (abandoned_.load(std::memory_order_acquire)) throw BlockChainBroken();
    if (sumUpTo(index, spins >= kSpinsBeforeCounting ? &uncounted : nullptr)) continue;
    if (spins < kSpinsBeforeYield) {
      platform::spinPause();
    } else {
      platform::yieldThread();
    }
  }
}

bool BlockReads::sumUpTo(uint64_t index, uint64_t* uncounted) {
  // atStart_[0] is always known, and the unknown entries before `index` are
  // few: about as many as blocks are claimed and not yet read.
  uint64_t k = index;
  while (atStart_[k].load(std::memory_order_acquire) == kUnknown) --k;
  for (; k < index; ++k) {
    const Parity start = atStart_[k].load(std::memory_order_acquire);
    Parity own = own_[k].load(std::memory_order_acquire);
    if (start != kBroken && own != kEven && own != kOdd) {
      if (own == kCounting || uncounted == nullptr || k < *uncounted) return false;
      *uncounted = k + 1;
      countOwnQuotes(k);
      own = own_[k].load(std::memory_order_acquire);
      if (own != kEven && own != kOdd) return false;
    }
    passOn(k + 1, start == kBroken ? kBroken : parityOf((start == kOdd) != (own == kOdd)));
  }
  return true;
}

template <typename Unit>
platform::ValueParity BlockReads::quoteParity(const Unit* units, size_t count) const {
  if (text_.quoting) return valueParityOf(units, count, kQuote);
  // A Ctrl-Z looked for as the value: only whether there is one matters.
  platform::ValueParity stops;
  stops.anyStop = valueParityOf(units, count, kEndOfText).any;
  return stops;
}

void BlockReads::countOwnQuotes(uint64_t index) {
  if (text_.units) {
    countOwnQuotesAs<char16_t>(index);
  } else {
    countOwnQuotesAs<char>(index);
  }
}

template <typename Unit>
void BlockReads::countOwnQuotesAs(uint64_t index) {
  Parity unknown = kUnknown;
  if (!own_[index].compare_exchange_strong(unknown, kCounting, std::memory_order_acq_rel)) return;
  // Where the count fails, the block's own reader is left to count it.
  const auto giveUp = [this, index] {
    Parity counting = kCounting;
    own_[index].compare_exchange_strong(counting, kUnknown, std::memory_order_acq_rel);
  };
  Unit units[kCountUnits];
  const uint64_t first = index * blockUnits_;
  bool odd = false;
  for (size_t done = 0; done < blockUnits_;) {
    const size_t want = std::min(kCountUnits, blockUnits_ - done);
    size_t count = 0;
    try {
      count = readUnits(first + done, units, want);
    } catch (const std::runtime_error&) {
      return giveUp();
    }
    const platform::ValueParity part = quoteParity(units, count);
    if (part.anyStop) return giveUp();
    odd = odd != part.odd;
    done += count;
    if (count < want) break;  // the file shrank: the block ends here, as for its reader
  }
  publishOwn(index, odd);
}

size_t BlockReads::readUnits(uint64_t at, char16_t* out, size_t count) const {
  bool failed = false;
  const size_t got = file_->readAt(textStart_ + at * 2, reinterpret_cast<char*>(out),
                                   count * sizeof(char16_t), &failed);
  // A table that stopped short of its end is never handed on as if whole.
  if (failed) throw std::runtime_error("the table file could not be read to its end");
  const size_t units = got / 2;  // an odd last byte is no unit
  unitsToMachineOrder(out, units, text_.bigEndian);
  return units;
}

size_t BlockReads::readUnits(uint64_t at, char* out, size_t count) const {
  bool failed = false;
  const size_t got = file_->readAt(textStart_ + at, out, count, &failed);
  if (failed) throw std::runtime_error("the table file could not be read to its end");
  return got;
}

void BlockReads::prepare(BlockTask* task, LineBatch* batch) noexcept {
  if (task->prepared) return;
  task->prepared = true;
  batch->startFill();
  batch->holdsUnits_ = text_.units;
  batch->readsAsUtf8_ = text_.readsAsUtf8;
  if (text_.units) {
    prepareAs<char16_t>(task, batch);
  } else {
    prepareAs<char>(task, batch);
  }
}

template <typename Unit>
void BlockReads::prepareAs(BlockTask* task, LineBatch* batch) {
  // The storage holds the text from `behind` units before the block on:
  // the unit before it (which says whether the block's first unit starts a
  // record), or when guessing the line its first unit falls in; then the
  // block, then what cut() reads on.
  const uint64_t blockStart = task->index * blockUnits_;
  const bool guesses = guessing_ && text_.quoting;
  task->behind = task->index == 0 ? 0
                 : guesses        ? static_cast<size_t>(std::min<uint64_t>(kGuessUnits, blockStart))
                                  : 1;
  const size_t behind = task->behind;
  task->want = behind + blockUnits_ + (task->last ? 0 : readOnUnits_);
  try {
    std::vector<Unit>& units = storage<Unit>(batch);
    if (units.size() < task->want + LineBatch::kPadding) {
      units.resize(task->want + LineBatch::kPadding);
    }
    task->have = readUnits(blockStart - behind, units.data(), task->want);
    task->blockEnd = std::max(behind, std::min(behind + blockUnits_, task->have));
    const platform::ValueParity part =
        quoteParity(units.data() + behind, task->blockEnd - behind);
    if (part.anyStop) throw BlocksReadInTurn();
    task->odd = guessing_ ? part.odd : publishOwn(task->index, part.odd);
    task->quotes = part.any;
    if (guesses) {
      task->guessAtStart = task->index != 0 && guessAt(units.data(), behind, behind);
      // The window before the next block's start is the one its reader
      // looks at: it lies in this block and the units read before it.
      if (task->blockEnd == behind + blockUnits_) {
        const uint64_t nextStart = blockStart + blockUnits_;
        task->guessAtEnd = guessAt(units.data(), task->blockEnd,
                                   static_cast<size_t>(std::min<uint64_t>(kGuessUnits, nextStart)));
      }
    }
  } catch (...) {
    task->error = std::current_exception();
  }
}

void BlockReads::finish(BlockTask* task, LineBatch* batch) {
  prepare(task, batch);
  if (guessing_) {
    if (task->error) std::rethrow_exception(task->error);
    // Where no cell is quoted, every parity is even: nothing is guessed,
    // and a line longer than a block is read on to its end here.
    cut(task, batch, task->guessAtStart, task->guessAtEnd, /*guessed=*/text_.quoting);
    return;
  }
  bool oddAtStart = false;
  try {
    if (task->error) std::rethrow_exception(task->error);
    oddAtStart = parityAtStart(task->index);
  } catch (...) {
    passOn(task->index + 1, kBroken);
    throw;
  }
  const bool oddAtEnd = oddAtStart != task->odd;
  passOn(task->index + 1, parityOf(oddAtEnd));
  cut(task, batch, oddAtStart, oddAtEnd, false);
}

void BlockReads::fillKnowing(BlockTask* task, LineBatch* batch, bool oddAtStart) {
  prepare(task, batch);
  if (task->error) std::rethrow_exception(task->error);
  cut(task, batch, oddAtStart, oddAtStart != task->odd, false);
}

void BlockReads::cut(BlockTask* task, LineBatch* batch, bool oddAtStart, bool oddAtEnd,
                     bool guessed) {
  if (text_.units) {
    cutAs<char16_t>(task, batch, oddAtStart, oddAtEnd, guessed);
  } else {
    cutAs<char>(task, batch, oddAtStart, oddAtEnd, guessed);
  }
}

template <typename Unit>
void BlockReads::cutAs(BlockTask* task, LineBatch* batch, bool oddAtStart, bool oddAtEnd,
                       bool guessed) {
  std::vector<Unit>& units = storage<Unit>(batch);
  const size_t behind = task->behind;
  const uint64_t first = task->index * blockUnits_ - behind;
  const Unit* data = units.data();
  size_t start = behind;
  if (task->index != 0) {
    bool odd = oddAtStart;
    bool quotes = false;
    bool endOfText = false;
    task->startTaken = true;
    start = firstRecordStart(data, behind, task->blockEnd, text_.quoting, &odd, &quotes,
                             &endOfText);
    // A record that runs over the whole block belongs to a block before.
    if (start == kNone) return;
  }

  bool quotes = task->quotes;
  bool endOfText = false;
  bool odd = oddAtEnd;  // at blockEnd
  // The end depends on the parity at the next block's start whenever text
  // may follow the block, also when no record starts in it: the search then
  // takes everything to the file's end.
  task->endTaken = !task->last && task->blockEnd == behind + blockUnits_;
  size_t want = task->want;
  size_t have = task->have;
  size_t end = kNone;
  size_t from = task->blockEnd;
  for (;;) {
    if (!task->last) {
      end = firstRecordStart(data, std::max<size_t>(from, 1), have, text_.quoting, &odd, &quotes,
                             &endOfText);
      if (end != kNone) break;
    } else if (have > from) {
      // The file grew since the load began: the last block takes the rest.
      const platform::ValueParity more = quoteParity(data + from, have - from);
      quotes = quotes || more.any;
      endOfText = endOfText || more.anyStop;
    }
    const bool stopped =
        stopRequested_ != nullptr && stopRequested_->load(std::memory_order_relaxed);
    if (have < want || stopped) {
      // The end of the file (or a stop, after which the table is dropped).
      end = have;
      batch->endsText_ = true;
      break;
    }
    if (guessed && have - task->blockEnd > blockUnits_) {
      // Only a record longer than a block, or a wrong guess, reads on this
      // far: the loading thread cuts the block again, knowing the parity.
      task->cutShort = true;
      return;
    }
    from = have;
    const size_t step = std::max(want, readOnUnits_);
    want = have + step;
    if (units.size() < want + LineBatch::kPadding) units.resize(want + LineBatch::kPadding);
    data = units.data();
    have += readUnits(first + have, units.data() + have, step);
  }
  if (endOfText) throw BlocksReadInTurn();
  batch->begin_ = start;
  batch->size_ = end - start;
  batch->quotesUnwalked_ = quotes;  // never where no cell is quoted: no quote counts
}

}  // namespace tabulo
