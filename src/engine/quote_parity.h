// Which elements of a text lie inside quoted cells, told by the parity of
// the quotes before them, 64 elements at a time.
//
// Walked from the start of a record, the quote rules of quoted_cell_walk.h
// give the same state as the parity of the quotes so far, as long as every
// quote that the parity takes as opening a cell stands where a cell may
// open: after a TAB, an LF or the start, or straight after a closing quote
// (the second quote of a doubled one, which reopens nothing that has
// text in between). Any other such quote is a quote inside a plain cell
// (the rules take it as text, the parity as an opening): the group names
// it as a stray, and from there on its reader must walk the quotes one by
// one. Line ends play no part in the state: an LF or TAB counts only to
// let a quote after it open a cell. The text must hold no Ctrl-Z, which
// would end it outside a cell.
//
// Each step is a few word operations, whatever the group holds, so a text
// with many quoted cells costs no mispredicted branch per quote.
#ifndef TABULO_ENGINE_QUOTE_PARITY_H_
#define TABULO_ENGINE_QUOTE_PARITY_H_

#include <cstdint>

namespace tabulo {

// What one group of 64 elements carries to the next.
class QuoteParity {
 public:
  // The classes of one group: bit i of `quotes` and `separators` (TAB or
  // LF) for its element i.
  struct Group {
    uint64_t inside;  // elements inside a quoted cell; a quote's bit is the state after it
    uint64_t strays;  // quotes that the parity would take as opening a cell where none may open
  };

  // Steps over the next group; the walk starts at the start of a record.
  Group step(uint64_t quotes, uint64_t separators) {
    uint64_t state = quotes;  // prefix parity: bit i is the parity of quotes[0, i]
    state ^= state << 1;
    state ^= state << 2;
    state ^= state << 4;
    state ^= state << 8;
    state ^= state << 16;
    state ^= state << 32;
    state ^= inside_;
    const uint64_t opens = quotes & state;
    const uint64_t closes = quotes & ~state;
    const uint64_t openers = separators | closes;  // elements after which a quote may open a cell
    const uint64_t allowed = openers << 1 | openerLast_;
    inside_ = uint64_t{0} - (state >> 63);
    openerLast_ = openers >> 63;
    return Group{state, opens & ~allowed};
  }

  // Whether the last group stepped over ends inside a quoted cell.
  bool endsInside() const { return inside_ != 0; }

 private:
  uint64_t inside_ = 0;      // all ones while the group before ended inside a quoted cell
  uint64_t openerLast_ = 1;  // the group before ended with a TAB, LF or closing quote (or is the start)
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_QUOTE_PARITY_H_
