// What the fused block loops (the match and size ways, see fast/fused_loops.h) share: both
// begin with GetPosition start, ReadBlock block, Increment 50, PutCharCode guard,(#50)block,
// Decrement 50 over a block field of 24000 bytes, and both leave a short block to the
// statements from that Increment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fast/fused_loops.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/io_state.h"
#include "io/operands.h"
#include "io/stream.h"
#include "registers/fields.h"

namespace hewcut {

constexpr size_t kBlockSize = 24000;  // the block field's capacity, as the loops' statements assume

// The registers both loops name, as indexes (number - 1).
struct BlockRegisters {
  int start;  // counter: where the block starts
  int block;  // field: the block
  int guard;  // counter: the byte put after the block
};

// The input of a block loop, or nullptr where it cannot run: the read window does not serve the
// input and it is no stream read forward (whose blocks are read into the field), there is no
// output file, fewer than `fields` fields, or the block field is not a block.
// The loop's PutCharCode puts the guard counter's byte into the guard byte after a full block:
// only a 0 may go there, and a 0 changes nothing.
inline Stream* block_loop_input(Machine& m, const BlockRegisters& r, int fields) {
  Stream& in = m.io->second_selected ? m.io->f2 : m.io->fi;
  if (!(stream_can_view(in, kBlockSize) || (in.is_open() && in.forward)) || !m.io->fo.is_open() || m.field_count < fields ||
      field_capacity(m, r.block) != kBlockSize || static_cast<uint8_t>(m.counter_at(r.guard)) != 0) {
    return nullptr;
  }
  return &in;
}

// GetPosition start, ReadBlock block: the count read, the block's bytes in *block.
inline size_t read_next_block(Machine& m, const BlockRegisters& r, Stream& in, const uint8_t** block) {
  m.counter_at(r.start) = low32(stream_position(m, in));
  return read_block_into_field(m, in, r.block, block);
}

// A block that came short (the end of the input) or that the loop does not take: the statements
// go on from the Increment 50 after ReadBlock (the loop's statement `after_read`), with counter
// 50 as ReadBlock leaves it; at the end of the input, where ReadBlock goes on.
inline void leave_after_read(Machine& m, const FoundLoop& loop, int after_read, size_t count) {
  m.counter_at(kReadCountCounter) = static_cast<int32_t>(count);
  take_steps(m, after_read);
  m.position = loop.at(after_read);
  if (count == 0) {
    m.io->end_of_file = true;
    finish_read(m);
  }
}

}  // namespace hewcut
