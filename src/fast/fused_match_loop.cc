// The fused match loop (see fast/fused_loops.h). Its blocks are read as ReadBlock reads
// them, the block field a view of the input's read window. An iteration that goes back to the
// loop's first statement is fused: a full block without the break string, or with it when the
// piece goes on. Any other leaves after the block's ReadBlock, with the block field and counter
// 50 as it leaves them, and the statements go on from there.
#include <algorithm>
#include <string>
#include <string_view>

#include "fast/fast_paths.h"
#include "fast/fused_kernels.h"
#include "fast/fused_loops.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "fast/fused_block_loops.h"
#include "io/io_state.h"
#include "io/operands.h"
#include "io/stream.h"
#include "platform/file.h"
#include "platform/span_copies.h"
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

// The blocks of a piece made ahead (the thread that copied it found the break string's
// occurrences as the blocks find them, platform/span_matches.h) up to the one that holds the
// piece's last occurrence, passed over at once where the way writes them as they stand (the
// break string ending a piece, or starting one): each of their iterations writes the input's
// bytes on to the next one's start and leaves nothing the next one reads but the left count;
// what the last of them leaves is known from the occurrences, and its block is read again.
// The block that holds the piece's last occurrence is read as any other. The iterations passed
// over; 0 where they cannot be.
long pass_blocks(Machine& m, const FoundLoop& loop, const Loop& h, Stream& in, int way, uint64_t break_length) {
  const int32_t left = m.counter_at(h.left);
  if (left < 1 || !m.io->fo.matches_of) return 0;
  const std::optional<uint64_t> held = stream_held_ahead(m, m.io->fo, in);
  if (!held) return 0;
  const uint64_t written = *held;
  const platform::SpanMatches* found = &*m.io->fo.matches_of;
  // The occurrences met from here: for a break string ending each piece, all of the span's,
  // the last one ending the piece; for one starting each piece, all after the one the piece
  // starts with, the piece's last one just after the span.
  const bool ends = way == 2;
  if (ends ? written != 0 || found->count != static_cast<uint64_t>(left)
           : written != break_length || found->count != static_cast<uint64_t>(left) || found->first_at != 0) {
    return 0;
  }
  const uint64_t hits = static_cast<uint64_t>(left) - 1;
  const platform::SpanMatches::Match& last_hit = ends ? found->before_last : found->last;
  const uint64_t misses = ends ? found->misses : found->misses + found->tail_misses;
  // The blocks missed after the last hit, and where the first of them starts.
  const uint64_t final_misses = ends ? found->last_misses : found->tail_misses;
  const uint64_t final_from = ends ? found->last.from : found->last.at + break_length;
  if (hits == 0 && final_misses == 0) return 0;
  constexpr uint64_t kStep = kBlockSize - kKeptBack;
  // The last iteration passed over: its block's start, and where the next one starts.
  const uint64_t span = static_cast<uint64_t>(m.io->fo.ahead_from);
  const uint64_t block_from = span + (final_misses > 0 ? final_from + (final_misses - 1) * kStep : last_hit.from);
  const uint64_t next_from = final_misses > 0 ? block_from + kStep : span + last_hit.at + break_length;
  const int64_t input_size = platform::regular_file_size(in.handle);
  const int steps_each = way == 2 ? kKind2Steps : kKind1Steps;
  const uint64_t steps = hits * static_cast<uint64_t>(steps_each) + misses * static_cast<uint64_t>(kMissSteps);
  if (input_size < 0 || block_from + kBlockSize > static_cast<uint64_t>(input_size) || steps > INT32_MAX ||
      !steps_left(m, static_cast<int>(steps)) ||
      !stream_pass_ahead(m, m.io->fo, in, next_from - span - written)) {
    return 0;
  }
  take_steps(m, static_cast<int>(steps));
  // That block read again, the field a view of it as the iteration left it (the input lies
  // whole under it); then on to the next block.
  const uint8_t* block = nullptr;
  set_position_from_counter(m, in, low32(static_cast<int64_t>(block_from)));
  read_block_into_field(m, in, h.block, &block);
  set_position_from_counter(m, in, low32(static_cast<int64_t>(next_from)));
  // What the last iteration passed over leaves: ReadBlock's count, the found counter (0 for a
  // miss), the after counter where a hit of kind 2 came last, the scratch counter's number,
  // the start counter at the next block.
  m.counter_at(kReadCountCounter) = static_cast<int32_t>(kBlockSize);
  if (final_misses > 0) {
    m.counter_at(h.found) = 0;
    m.counter_at(kScratchCounter) = static_cast<int32_t>(kKeptBack);
  } else {
    const uint64_t offset = last_hit.at - last_hit.from;  // in its block
    m.counter_at(h.found) = static_cast<int32_t>(ends ? offset + break_length : offset);
    m.counter_at(kScratchCounter) = ends ? 1 : 0;
  }
  if (ends && hits > 0) m.counter_at(h.after) = low32(static_cast<int64_t>(span + found->before_last.at + break_length));
  m.counter_at(h.left) = static_cast<int32_t>(static_cast<uint64_t>(left) - hits);
  m.counter_at(h.start) = low32(static_cast<int64_t>(next_from));
  m.position = loop.at(Loop::kTop);
  const uint64_t passed = hits + misses;
  m.fast->fused.passed += passed;
  return static_cast<long>(passed);
}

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
  if (ahead && way != 3 && static_cast<size_t>(break_length) <= kKeptBack) {
    // The threads look for the break string's occurrences in what they copy; their blocks are
    // passed over where the piece was made ahead.
    platform::SpanLook look;
    look.pattern = std::string(pattern);
    look.block = kBlockSize;
    look.step = kBlockSize - kKeptBack;
    if (!m.io->ahead.look) m.io->ahead.look = look;
    if (m.io->ahead.look == look) {
      if (const long passed = pass_blocks(m, loop, h, in, way, static_cast<uint64_t>(break_length))) return passed;
    }
  }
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
    if (way == 2) {
      // Each next block starts where the occurrence before it ends: while it lies in the read
      // window too (where ReadBlock would view it), holds an occurrence and does not end the
      // piece, its iteration is taken here without reading it, and the blocks' bytes, one run
      // of the input, are written at once. Enough steps are left over for an iteration of the
      // loop after them, which reads its block as ever; the block field is left a view of the
      // last of them (a short block read after it keeps its bytes past its own).
      int32_t start = m.counter_at(h.start);
      int32_t last_block = start;
      int32_t left = wrap_add(m.counter_at(h.left), -1);
      int32_t after = wrap_add(start, written);
      start = after;
      size_t run = static_cast<size_t>(written);
      const uint8_t* const window_end = in.window + in.window_length;
      if (in.state == StreamState::kWindow && block >= in.window && block + kBlockSize <= window_end) {
        while (left != 1 && block + run + kBlockSize <= window_end && steps_left(m, 2 * kMostSteps + kKind2Steps)) {
          const size_t offset = find_in_bytes(block + run, kBlockSize, pattern);
          if (offset == kNotFound) break;
          take_steps(m, kKind2Steps);
          ++iterations;
          written = static_cast<int32_t>(offset) + break_length;
          last_block = start;
          after = wrap_add(start, written);
          start = after;
          left = wrap_add(left, -1);
          run += static_cast<size_t>(written);
        }
      }
      write(block, run);
      if (last_block != m.counter_at(h.start)) {
        set_position_from_counter(m, in, last_block);
        read_block_into_field(m, in, h.block, &block);
      }
      m.counter_at(h.found) = written;
      m.counter_at(h.after) = after;
      m.counter_at(kScratchCounter) = 1;
      m.counter_at(h.left) = left;
      m.counter_at(h.start) = start;
      set_position_from_counter(m, in, start);
      continue;
    }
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
