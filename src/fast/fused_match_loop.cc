// The fused match loop (see fast/fused_loops.h). Its blocks are read as ReadBlock reads
// them, the block field a view of the input's read window. An iteration that goes back to the
// loop's first statement is fused: a full block without the break string, or with it when the
// piece goes on. Any other leaves after the block's ReadBlock, with the block field and counter
// 50 as it leaves them, and the statements go on from there.
#include <algorithm>
#include <string_view>

#include "fast/fused_kernels.h"
#include "fast/fused_loops.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "fast/fused_block_loops.h"
#include "io/io_state.h"
#include "io/operands.h"
#include "io/stream.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

// The loop's holes: the start counter (where the block starts, then where the next one
// does), the guard counter (the byte put after the block), the break_string field (its first
// break_length bytes), the found counter (where the break string is, then the bytes written),
// the left counter (occurrences left in the piece), the kind field ("1", "2" or "3") and the
// after counter (where the byte after the occurrence is).
using Loop = loop_patterns::Match;

// The statements an iteration stands for, along each of its paths: a block without the break
// string, and with it for each kind of break (to the found test, over the kind tests, then the
// kind's statements back to the top).
constexpr int kMissSteps = Loop::kHit - Loop::kTop;
constexpr int kKind1Steps = Loop::kMiss + (Loop::kKind2 - Loop::kHit);
constexpr int kKind2Steps = Loop::kMiss + (Loop::kKind3Test - Loop::kHit) + (Loop::kKind3 - Loop::kKind2);
constexpr int kKind3Steps = Loop::kMiss + (Loop::kKind1 - Loop::kHit) + (Loop::kStatementCount - Loop::kKind3);
constexpr int kMostSteps = std::max({kMissSteps, kKind1Steps, kKind2Steps, kKind3Steps});

constexpr size_t kKeptBack = 80;      // a block without the break string writes all but these

}  // namespace

long run_match_loop(Machine& m, const FoundLoop& loop, const Loop& h) {
  const BlockRegisters registers{h.start, h.block, h.guard};
  Stream* const input = block_loop_input(m, registers, std::max({h.block, h.kind, h.break_string}) + 1);
  if (input == nullptr) return 0;
  Stream& in = *input;
  Stream& out = m.io->fo;
  // FindBlock looks for break_length bytes of the field's storage; a length it refuses, or an
  // empty pattern, is left to the statements (a length within the field is the same number
  // as an operand and in Calculate).
  const int32_t break_length = m.counter_at(h.break_length);
  if (break_length <= 0 || break_length > field_capacity(m, h.break_string)) return 0;
  const std::string_view pattern(reinterpret_cast<const char*>(field_bytes(m, h.break_string)),
                                 static_cast<size_t>(break_length));
  const std::string_view kind = field_text(m, h.kind);
  const int way = kind == "2" ? 2 : kind == "3" ? 3 : 1;
  long iterations = 0;
  // Where pieces may be made ahead, the block writes are looked at (stream_write_input); else
  // they go straight to the output's gathering.
  const bool ahead = m.io->ahead.jobs > 1 && !m.io->ahead.stopped;
  const auto write = [&](const uint8_t* bytes, size_t size) {
    if (ahead) {
      stream_write_input(m, out, in, bytes, size);
    } else {
      stream_write_direct(m, out, bytes, size);
    }
  };
  while (steps_left(m, kMostSteps)) {
    const uint8_t* block = nullptr;
    const size_t count = read_next_block(m, registers, in, &block);
    ++iterations;
    size_t found = 0;  // 1-based, 0: none
    if (count == kBlockSize) {
      const size_t offset = find_in_bytes(block, kBlockSize, pattern);
      found = offset == kNotFound ? 0 : offset + 1;
    }
    int32_t written = 0;  // the found counter when the break string was found
    if (found > 0) {
      written = way == 2 ? wrap_add(static_cast<int32_t>(found), wrap_add(break_length, -1))
                         : static_cast<int32_t>(found) - 1;
    }
    const bool goes_on =
        count == kBlockSize && (found == 0 || (m.counter_at(h.left) != 1 && written >= 0 &&
                                               static_cast<size_t>(written) <= kBlockSize));
    if (!goes_on) {
      leave_after_read(m, loop, Loop::kAfterRead, count);
      return iterations;
    }
    // Increment 50, PutCharCode guard,(#50)block, Decrement 50, Find (whose count FindBlock
    // replaces) and IfCounter found>"0" (its number in the scratch counter).
    m.counter_at(kReadCountCounter) = static_cast<int32_t>(kBlockSize);
    m.counter_at(h.found) = static_cast<int32_t>(found);
    m.counter_at(kScratchCounter) = 0;
    if (found == 0) {
      // IfCounter 50<"24000", WriteBlock (23920)block, GetPosition start, Calculate
      // start-"80"=start, SetPosition start, Goto @top.
      take_steps(m, kMissSteps);
      write(block, kBlockSize - kKeptBack);
      const int32_t next = wrap_add(low32(stream_position(m, in)), -static_cast<int32_t>(kKeptBack));
      m.counter_at(kScratchCounter) = static_cast<int32_t>(kKeptBack);
      m.counter_at(h.start) = next;
      set_position_from_counter(m, in, next);
      continue;
    }
    // IfString kind="2" (and kind="3"), then the kind's statements: the found counter made the
    // count of bytes to write, WriteBlock (#found)block, for kinds 2 and 3 the after counter put
    // after the occurrence and the two IfCounter left="1" that read there only before a break
    // (their number in the scratch counter), Decrement left, kind 1's WriteBlock of the break
    // string, the start counter moved past it, SetPosition start, Goto @top.
    take_steps(m, way == 2 ? kKind2Steps : way == 3 ? kKind3Steps : kKind1Steps);
    m.counter_at(h.found) = written;
    write(block, static_cast<size_t>(written));
    if (way != 1) {
      m.counter_at(h.after) = wrap_add(m.counter_at(h.start), way == 3 ? wrap_add(written, break_length) : written);
      m.counter_at(kScratchCounter) = 1;
    }
    m.counter_at(h.left) = wrap_add(m.counter_at(h.left), -1);
    if (way == 1) stream_write_direct(m, out, field_data(m, h.break_string), static_cast<size_t>(break_length));
    if (way == 3) m.counter_at(h.found) = wrap_add(written, break_length);
    int32_t& position = m.counter_at(h.start);
    position = wrap_add(position, m.counter_at(h.found));
    if (way == 1) position = wrap_add(position, break_length);
    set_position_from_counter(m, in, position);
  }
  m.position = loop.at(Loop::kTop);
  return iterations;
}

}  // namespace hewcut
