// Reading the batches of a table file at fixed offsets, each on the thread
// that parses it.
//
// One thread that reads every batch for the others holds a load up (a
// UTF-16 file is twice the bytes of its text, and a narrow one is parsed
// at several times the speed one thread reads it). So after the first batch
// (which BatchReader reads, and which ends a record), the rest of the text
// is cut into blocks of one size at fixed offsets: block k starts at byte
// textStart + k * blockBytes. Each block is read by the thread that parses
// it, at the same time as the others, into that thread's batch, and the
// batch holds the records that start inside the block: from the first
// record start at or after the block's first unit to the first one at or
// after the next block's, read on as far as that lies.
//
// The blocks hold UTF-16 units or bytes (BlockText); "unit" below means
// either. In a file that quotes cells (every file with a mark, and one
// without a mark whose first line has every cell quoted), a record starts
// after an LF behind an even number of quotes since the text's start: the
// parity cut of line_batches.h, whose batches these are (quotesUnwalked();
// the parser that walks them finds a wrong cut and throws QuoteCutMissed,
// at the first wrong one in file order). In any other file a quote is an
// ordinary character and every LF ends a line: no parity is needed. An
// LF, a quote and a Ctrl-Z are never a byte of another character in the
// narrow charsets a table may be in (UTF-8 and the double-byte code pages
// alike), so bytes are cut as units are. Only the parity at each block's
// start passes from block to block, and that in one of two ways:
//  - guessing (where the first batch has no quoted cell that holds a line
//    end, so that such cells are rare): the parity at a block boundary is
//    guessed from the line it falls in (guessAt), by the readers of both
//    blocks alike, and no reader waits for another. The loading thread,
//    which stores the batches in file order, adds up the blocks' parities
//    and checks each guess (cutRight); a block cut on a wrong guess is read
//    and parsed again with the parity known (fillKnowing). A file that
//    quotes no cells is read so, every parity even and every guess right;
//  - in a chain otherwise: a block's reader counts its quotes and
//    publishes their parity as soon as it has read the block; the parity
//    at a block's start is the sum of those of every block before it. A
//    reader that finds the block before it not yet counted (its thread is
//    still parsing an earlier block) counts that block's quotes itself
//    rather than wait for a parse. The first count of a block wins, and
//    every reader takes that one, so all agree on each block's parity.
//
// What the reading in turns does otherwise, this one does alike: units in
// the machine's order, an odd last byte of a UTF-16 file dropped, an
// unterminated tail a line, a read error std::runtime_error; the batches of
// a file without a mark read as UTF-8 or in the charset as BlockText says.
// A Ctrl-Z (which may end the text) anywhere in a block throws
// BlocksReadInTurn instead: the file is then read again in turn, by
// BatchReader, which knows where it ends.
//
// Thread safety: fill() and guessing() run on several threads at once,
// each with its own batch; every other member on the loading thread.
#ifndef TABULO_ENGINE_BLOCK_READS_H_
#define TABULO_ENGINE_BLOCK_READS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "engine/line_batches.h"
#include "platform/byte_positions.h"
#include "platform/file.h"

namespace tabulo {

// A block holds a Ctrl-Z: the file must be read in turn.
class BlocksReadInTurn : public std::runtime_error {
 public:
  BlocksReadInTurn() : std::runtime_error("a block of the file holds a Ctrl-Z") {}
};

// The block before failed, or the load ended, before this block could be
// cut: an error that a failure before it in file order explains.
class BlockChainBroken : public std::runtime_error {
 public:
  BlockChainBroken() : std::runtime_error("the block before could not be read") {}
};

// What a file's blocks hold and how their batches read.
struct BlockText {
  bool units = true;         // UTF-16 units (in the machine's order once read); else bytes
  bool bigEndian = false;    // units that come high byte first in the file
  bool quoting = true;       // quoted cells hold line ends (the header says which files)
  bool readsAsUtf8 = false;  // bytes without a mark: LineBatch::readsAsUtf8()
};

// One block of a load: what a thread claims (index, last; block_claims.h),
// then what BlockReads::prepare read of it for BlockReads::finish.
struct BlockTask {
  BlockTask() = default;
  BlockTask(uint64_t blockIndex, bool lastBlock) : index(blockIndex), last(lastBlock) {}

  uint64_t index = 0;
  bool last = false;  // the batch runs to the end of the file

  bool prepared = false;
  size_t behind = 0;    // units before the block's first in the storage
  size_t want = 0;      // units asked for from the storage's first
  size_t have = 0;      // units read
  size_t blockEnd = 0;  // where the block's own units end in the storage
  bool odd = false;     // the parity of the block's own quotes
  bool quotes = false;  // whether the block holds a quote
  // When guessing: the parities guessed at the block's start and at the
  // next block's, and whether the cut took them (a block that starts the
  // text, ends at the file's end or holds no record start takes none).
  bool guessAtStart = false;
  bool guessAtEnd = false;
  bool startTaken = false;
  bool endTaken = false;
  // When guessing in a file that quotes cells: the search for the block's
  // end ran more than a block past it and was given up, the batch left
  // empty (on a wrong guess it might run to the file's end).
  bool cutShort = false;
  std::exception_ptr error;  // what stopped prepare, for finish to throw
};

class BlockReads {
 public:
  // `file` must outlive this and is read at `textStart` on, a byte offset
  // that starts a record (after the mark and the first batch; even in a
  // UTF-16 file), in blocks of `blockBytes` (even), as many as a file of
  // `fileBytes` (its size before the load) holds; the last one reads to the
  // file's end. A set `stopRequested` ends a batch that reads on for a long
  // record where it is. `guessing` as the header says; a file that quotes
  // no cells is always read so. Throws std::bad_alloc.
  BlockReads(const platform::ReadFile* file, uint64_t textStart, size_t blockBytes,
             uint64_t fileBytes, const BlockText& text, const std::atomic<bool>* stopRequested,
             bool guessing);
  BlockReads(const BlockReads&) = delete;
  BlockReads& operator=(const BlockReads&) = delete;

  uint64_t blockCount() const { return blockCount_; }

  // Reads block *task (new) into *batch as the header says, in two steps:
  // prepare() reads the block and counts its quotes, which never waits, so
  // that in a chain the readers of the blocks after it need not wait for
  // more than that; finish() waits for the parity at the block's start,
  // passes on the one at the next block's and cuts the batch, reading on
  // as far as its last record runs. Throws what prepare() met,
  // BlocksReadInTurn at a Ctrl-Z, BlockChainBroken when the block before
  // failed or abandon() was called, std::runtime_error at a read error and
  // std::bad_alloc; whichever way it ends, the block's parity is passed on
  // (a failure as broken), so no reader of a later block waits forever.
  void fill(BlockTask* task, LineBatch* batch) {
    prepare(task, batch);
    finish(task, batch);
  }
  // Makes every fill() that waits for the block before give up: the load
  // ends, and that block may never be read.
  void abandon() { abandoned_.store(true, std::memory_order_release); }

  bool guessing() const { return guessing_; }
  // Whether block `task`, filled by a guessing finish(), was cut where the
  // parity `oddAtStart` before it says. Every block before must be summed
  // up into that parity, in file order: the parity before the next block
  // is oddAtStart != task.odd.
  static bool cutRight(const BlockTask& task, bool oddAtStart) {
    return !task.cutShort && (!task.startTaken || task.guessAtStart == oddAtStart) &&
           (!task.endTaken || task.guessAtEnd == (oddAtStart != task.odd));
  }
  // Reads block `task` (new, not prepared) into *batch as finish() does,
  // with the parity at its start known: `oddAtStart`. Throws as finish().
  void fillKnowing(BlockTask* task, LineBatch* batch, bool oddAtStart);

 private:
  // The values of a chain entry: not yet known, even, odd; only the parity
  // at a block's start may be broken, and only a block's own parity is
  // kCounting while a reader of a block after counts it (others wait).
  enum Parity : uint8_t { kUnknown, kEven, kOdd, kBroken, kCounting };
  static Parity parityOf(bool odd) { return odd ? kOdd : kEven; }

  // The two steps of fill().
  void prepare(BlockTask* task, LineBatch* batch) noexcept;
  void finish(BlockTask* task, LineBatch* batch);

  // Sets the parity at block `index`'s start unless it is known already
  // (the same one, summed up by a reader of a block after, or broken).
  void passOn(uint64_t index, Parity parity);
  // Publishes the parity of block `index`'s own quotes, unless a reader
  // counted them first; returns the one that stands.
  bool publishOwn(uint64_t index, bool odd);
  // The parity of the quotes before block `index`: sums up the parities
  // of the blocks before it as they are published, and counts the quotes
  // of those that are not yet counted itself when it has waited a while.
  // Throws BlockChainBroken when a block before failed or abandon() was
  // called.
  bool parityAtStart(uint64_t index);
  // Sums up what is published from the last known start parity before
  // block `index` on. With `uncounted`, counts the quotes of a block that
  // nobody has counted yet, at or after *uncounted, and moves *uncounted
  // past it. Returns whether the parity at `index` is known now.
  bool sumUpTo(uint64_t index, uint64_t* uncounted);
  // Counts the quotes of block `index`, not the last, and publishes their
  // parity, unless another reader counts them or has; does nothing where a
  // read fails or the block holds a Ctrl-Z, which its own reader meets and
  // reports.
  void countOwnQuotes(uint64_t index);
  template <typename Unit>
  void countOwnQuotesAs(uint64_t index);
  // Reads up to `count` units from unit `at` (counted from textStart) into
  // `out`; returns the number read, fewer only at the end of the file.
  // Throws std::runtime_error at a read error.
  size_t readUnits(uint64_t at, char16_t* out, size_t count) const;
  size_t readUnits(uint64_t at, char* out, size_t count) const;
  // The parity of the quotes in `count` units, and whether they hold a
  // quote or a Ctrl-Z; in a file that quotes no cells, no quote counts.
  template <typename Unit>
  platform::ValueParity quoteParity(const Unit* units, size_t count) const;
  // A batch's storage for units of this type.
  template <typename Unit>
  static std::vector<Unit>& storage(LineBatch* batch) {
    if constexpr (std::is_same_v<Unit, char16_t>) {
      return batch->units_;
    } else {
      return batch->bytes_;
    }
  }
  template <typename Unit>
  void prepareAs(BlockTask* task, LineBatch* batch);
  // Cuts the prepared block *task into *batch with the parities at its
  // start and at the next block's start, reading on as far as needed; with
  // `guessed` parities no further than a block (BlockTask::cutShort).
  void cut(BlockTask* task, LineBatch* batch, bool oddAtStart, bool oddAtEnd, bool guessed);
  template <typename Unit>
  void cutAs(BlockTask* task, LineBatch* batch, bool oddAtStart, bool oddAtEnd, bool guessed);

  const platform::ReadFile* file_;
  const uint64_t textStart_;
  const size_t blockUnits_;
  const size_t readOnUnits_;  // read past a block's end at first
  const BlockText text_;
  const std::atomic<bool>* stopRequested_;
  const bool guessing_;
  const uint64_t blockCount_;
  std::atomic<bool> abandoned_{false};
  // In the chain, per block: the parity at its start (atStart_[0] is even),
  // and that of its own quotes. Once known, an entry never changes; an own
  // one goes back from kCounting to kUnknown only where its count failed.
  std::unique_ptr<std::atomic<Parity>[]> atStart_;
  std::unique_ptr<std::atomic<Parity>[]> own_;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_BLOCK_READS_H_
