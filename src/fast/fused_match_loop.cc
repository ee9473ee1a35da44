// The fused match loop (see fast/fused_loops.h). Its blocks are read as ReadBlock reads
// them, field 1 a view of the input's read window. An iteration that goes back to the loop's
// first statement is fused: a full block without the break string, or with it when the piece
// goes on. Any other leaves after the block's ReadBlock, with field 1 and counter 50 as it
// leaves them, and the statements go on from there.
#include <string_view>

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

// Counters and fields of the loop, as indexes (number - 1).
constexpr int kPosition = kBlockStartCounter;  // counter 1, then where the next block starts
constexpr int kTerminator = 19;  // counter 20: the byte put after the block
constexpr int kBreakLength = 39; // counter 40: the break string's length
constexpr int kFound = 47;       // counter 48: where the break string is, then the bytes written
constexpr int kOccurrences = 60; // counter 61: occurrences left in the piece
constexpr int kKind = 5;         // field 6: the kind of break, "1", "2" or "3"
constexpr int kBreak = 6;        // field 7: the break string, its first counter-40 bytes
constexpr int kAfterBreak = 121; // counter 122: where the byte after the occurrence is

constexpr size_t kKeptBack = 80;      // a block without the break string writes all but these

}  // namespace

long run_match_loop(Machine& m, Position head) {
  Stream* const input = block_loop_input(m, kTerminator, kBreak + 1);
  if (input == nullptr) return 0;
  Stream& in = *input;
  Stream& out = m.io->fo;
  // FindBlock looks for counter 40 bytes of field 7's storage; a length it refuses, or an
  // empty pattern, is left to the statements (a length within the field is the same number
  // as an operand and in Calculate).
  const int32_t break_length = m.counter_at(kBreakLength);
  if (break_length <= 0 || break_length > field_capacity(m, kBreak)) return 0;
  const std::string_view pattern(reinterpret_cast<const char*>(field_bytes(m, kBreak)),
                                 static_cast<size_t>(break_length));
  const std::string_view kind = field_text(m, kKind);
  const int way = kind == "2" ? 2 : kind == "3" ? 3 : 1;
  long iterations = 0;
  // The most statements an iteration stands for (kind 3 with the break string).
  while (steps_left(m, 21)) {
    const uint8_t* block = nullptr;
    const size_t count = read_next_block(m, in, &block);
    ++iterations;
    size_t found = 0;  // 1-based, 0: none
    if (count == kBlockSize) {
      const size_t offset = find_in_bytes(block, kBlockSize, pattern);
      found = offset == kNotFound ? 0 : offset + 1;
    }
    int32_t written = 0;  // counter 48 when the break string was found
    if (found > 0) {
      written = way == 2 ? wrap_add(static_cast<int32_t>(found), wrap_add(break_length, -1))
                         : static_cast<int32_t>(found) - 1;
    }
    const bool goes_on =
        count == kBlockSize && (found == 0 || (m.counter_at(kOccurrences) != 1 && written >= 0 &&
                                               static_cast<size_t>(written) <= kBlockSize));
    if (!goes_on) {
      leave_after_read(m, head, LoopShape::kMatch, count);
      return iterations;
    }
    // Increment 50, PutCharCode 20,(#50)1 (the guard), Decrement 50, Find 1,7,48 (whose
    // count FindBlock (#50)1,(#40)7,48 replaces) and IfCounter 48>"0" (its number in the
    // scratch counter).
    m.counter_at(kReadCountCounter) = static_cast<int32_t>(kBlockSize);
    m.counter_at(kFound) = static_cast<int32_t>(found);
    m.counter_at(kScratchCounter) = 0;
    if (found == 0) {
      // IfCounter 50<"24000", WriteBlock (23920)1, GetPosition 1, Calculate 1-"80"=1,
      // SetPosition 1, Goto @29.
      take_steps(m, 14);
      stream_write_direct(m, out, block, kBlockSize - kKeptBack);
      const int32_t next = wrap_add(low32(stream_position(m, in)), -static_cast<int32_t>(kKeptBack));
      m.counter_at(kScratchCounter) = static_cast<int32_t>(kKeptBack);
      m.counter_at(kPosition) = next;
      set_position_from_counter(m, in, next);
      continue;
    }
    // IfString 6="2" (and 6="3"), then the kind's statements: counter 48 made the count of
    // bytes to write, WriteBlock (#48)1, for kinds 2 and 3 counter 122 put after the
    // occurrence and the two IfCounter 61="1" that read there only before a break (their
    // number in the scratch counter), Decrement 61, kind 1's WriteBlock (#40)7, counter 1
    // moved past the break string, SetPosition 1, Goto @29.
    take_steps(m, way == 2 ? 19 : way == 3 ? 21 : 18);
    m.counter_at(kFound) = written;
    stream_write_direct(m, out, block, static_cast<size_t>(written));
    if (way != 1) {
      m.counter_at(kAfterBreak) = wrap_add(m.counter_at(kPosition), way == 3 ? wrap_add(written, break_length) : written);
      m.counter_at(kScratchCounter) = 1;
    }
    m.counter_at(kOccurrences) = wrap_add(m.counter_at(kOccurrences), -1);
    if (way == 1) stream_write_direct(m, out, field_data(m, kBreak), static_cast<size_t>(break_length));
    if (way == 3) m.counter_at(kFound) = wrap_add(written, break_length);
    int32_t& position = m.counter_at(kPosition);
    position = wrap_add(position, m.counter_at(kFound));
    if (way == 1) position = wrap_add(position, break_length);
    set_position_from_counter(m, in, position);
  }
  m.position = head;
  return iterations;
}

}  // namespace hewcut
