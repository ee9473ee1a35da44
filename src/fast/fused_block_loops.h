// What the fused block loops (the match and size ways, see fast/fused_loops.h) share: both
// begin with GetPosition 1, ReadBlock 1, Increment 50, PutCharCode g,(#50)1, Decrement 50 over
// field 1 of 24000 bytes, and both leave a short block to the statements from that Increment.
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

constexpr int kBlockField = 0;           // field 1
constexpr size_t kBlockSize = 24000;     // its capacity, as the loops' statements assume
constexpr int kBlockStartCounter = 0;    // counter 1: where the block starts

// The input of a block loop, or nullptr where it cannot run: the read window does not serve the
// input, there is no output file, fewer than `fields` fields, or field 1 is not a block. The
// loop's PutCharCode puts counter `guard`'s byte into the guard byte after a full block: only a
// 0 may go there, and a 0 changes nothing.
inline Stream* block_loop_input(Machine& m, int guard, int fields) {
  Stream& in = m.io->second_selected ? m.io->f2 : m.io->fi;
  if (!stream_can_view(in, kBlockSize) || !m.io->fo.is_open() || m.field_count < fields ||
      field_capacity(m, kBlockField) != kBlockSize || static_cast<uint8_t>(m.counter_at(guard)) != 0) {
    return nullptr;
  }
  return &in;
}

// GetPosition 1, ReadBlock 1: the count read, the block's bytes in *block.
inline size_t read_next_block(Machine& m, Stream& in, const uint8_t** block) {
  m.counter_at(kBlockStartCounter) = low32(stream_position(m, in));
  return read_block_into_field(m, in, kBlockField, block);
}

// A block that came short (the end of the input) or that the loop does not take: the statements
// go on from the Increment 50 after ReadBlock (the loop's third statement), with counter 50 as
// ReadBlock leaves it; at the end of the input, where ReadBlock goes on.
inline void leave_after_read(Machine& m, Position head, LoopShape shape, size_t count) {
  m.counter_at(kReadCountCounter) = static_cast<int32_t>(count);
  take_steps(m, 2);
  m.position = head + statement_offset(loop_template(shape), 2);
  if (count == 0) {
    m.io->end_of_file = true;
    finish_read(m);
  }
}

}  // namespace hewcut
