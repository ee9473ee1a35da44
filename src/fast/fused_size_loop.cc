// The fused size loop (see fast/fused_loops.h): the full blocks of a piece. A block is read
// as ReadBlock reads it and written as WriteBlock writes it, field 1 a view of the input's read
// window. Where many blocks are still to go, all but the last of them are copied from the input
// into the piece inside the kernel instead, without passing through the process; the last is
// then read and written as before, so that the block field and the start counter are left as
// the statements leave them. The loop leaves at its first statement once the left counter is 0,
// and after ReadBlock when a block comes short (the end of the input), with the block field and
// counter 50 as ReadBlock leaves them; the statements go on from there.
#include <algorithm>
#include <cstdint>
#include <climits>
#include <optional>

#include "fast/fast_paths.h"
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

using Loop = loop_patterns::Size;

constexpr int kStatements = Loop::kStatementCount;  // of one iteration

// Runs of more blocks than this go inside the kernel: shorter ones cost no more through the
// read window and fo's gathered writes. One copy takes at most kMostKernelBlocks.
constexpr uint64_t kFewestKernelBlocks = 8;
constexpr uint64_t kMostKernelBlocks = 65536;

// The iterations that the left counter still asks for: it is counted down to 0.
uint64_t blocks_asked(int32_t left) { return static_cast<uint32_t>(left); }

// The statements' iterations over `count` full blocks whose bytes the piece already has: the
// left counter counted down, the scratch counter as each leaves it. The start counter, counter
// 50 and the block field are the last block's, which is read after them.
void count_blocks(Machine& m, const Loop& h, uint64_t count) {
  if (count == 0) return;
  m.counter_at(h.left) = low32(m.counter_at(h.left) - static_cast<int64_t>(count));
  m.counter_at(kScratchCounter) = 0;
}

// Moves the input to `offset` and reads the block there into the block field, as ReadBlock and
// the statements after it leave the field (the guard byte after a short block included); the
// count read.
size_t read_back(Machine& m, const Loop& h, Stream& in, int64_t offset) {
  if (!stream_seek(m, in, offset)) return 0;
  m.counter_at(h.start) = low32(offset);
  const uint8_t* bytes = nullptr;
  const size_t count = read_block_into_field(m, in, h.block, &bytes);
  if (count < kBlockSize) field_data(m, h.block)[count] = static_cast<uint8_t>(m.counter_at(h.guard));
  m.counter_at(kReadCountCounter) = static_cast<int32_t>(count);
  return count;
}

enum class KernelCopy {
  kCopied,      // blocks were copied; a run longer than one copy takes may have more to go
  kNone,        // nothing copied: too few blocks, or the kernel or a checksum list refuses
  kInputShrank  // the input ended before the blocks its size promised
};

// Copies all but the last of the full blocks that the left counter asks for and the input
// holds, inside the kernel, where there are enough of them; the last one is left to an ordinary
// iteration, so that the field holds it. *iterations counts the blocks copied.
KernelCopy copy_blocks_in_kernel(Machine& m, const Loop& h, Stream& in, Stream& out, long* iterations) {
  const int64_t start = stream_position(m, in);
  // A stream's size is not known: it is asked for the blocks, and may end sooner.
  const int64_t size = in.forward ? INT64_MAX : stream_file_size(in);
  if (size <= start) return KernelCopy::kNone;
  uint64_t blocks = std::min({static_cast<uint64_t>(size - start) / kBlockSize,
                              blocks_asked(m.counter_at(h.left)), kMostKernelBlocks + 1});
  if (blocks <= kFewestKernelBlocks) return KernelCopy::kNone;
  // The last block's iteration is made sure of too.
  if (!steps_left(m, static_cast<int>(blocks) * kStatements)) return KernelCopy::kNone;
  --blocks;
  const uint64_t asked = blocks * kBlockSize;
  const std::optional<uint64_t> copied = stream_copy_in_kernel(m, in, out, asked);
  if (!copied) return KernelCopy::kNone;
  m.fast->fused.kernel_bytes += *copied;
  const uint64_t whole = *copied / kBlockSize;
  const size_t part = static_cast<size_t>(*copied % kBlockSize);
  take_steps(m, static_cast<int>(whole + (part > 0 ? 1 : 0)) * kStatements);
  *iterations += static_cast<long>(whole);
  count_blocks(m, h, whole);
  if (*copied == asked) return KernelCopy::kCopied;
  // The input ended sooner than its size said: it shrank while it was copied. The field as the
  // statements would have left it over the bytes that were there, read back; the partial block
  // is written already.
  const int64_t end = start + static_cast<int64_t>(*copied);
  if (whole > 0) read_back(m, h, in, start + static_cast<int64_t>((whole - 1) * kBlockSize));
  if (part > 0) {
    read_back(m, h, in, start + static_cast<int64_t>(whole * kBlockSize));
    m.counter_at(h.left) = wrap_add(m.counter_at(h.left), -1);
    m.counter_at(kScratchCounter) = 0;
    ++*iterations;
  }
  stream_seek(m, in, end);
  return KernelCopy::kInputShrank;
}

}  // namespace

long run_size_loop(Machine& m, const FoundLoop& loop, const Loop& h) {
  const BlockRegisters registers{h.start, h.block, h.guard};
  Stream* const input = block_loop_input(m, registers, h.block + 1);
  if (input == nullptr) return 0;
  Stream& in = *input;
  Stream& out = m.io->fo;
  long iterations = 0;
  // Another copy is tried only after one that copied: what one found too short or refused, the
  // next block would not change.
  bool try_kernel = true;
  while (m.counter_at(h.left) != 0) {
    if (try_kernel && blocks_asked(m.counter_at(h.left)) > kFewestKernelBlocks) {
      const KernelCopy copy = copy_blocks_in_kernel(m, h, in, out, &iterations);
      try_kernel = copy == KernelCopy::kCopied;
      if (copy == KernelCopy::kInputShrank) break;
      if (m.counter_at(h.left) == 0) break;
    }
    if (!steps_left(m, kStatements)) break;
    const uint8_t* block = nullptr;
    const size_t count = read_next_block(m, registers, in, &block);
    ++iterations;
    if (count != kBlockSize) {
      leave_after_read(m, loop, Loop::kAfterRead, count);
      return iterations;
    }
    m.counter_at(kReadCountCounter) = static_cast<int32_t>(kBlockSize);
    // Increment 50, PutCharCode guard,(#50)block, Decrement 50, IfCounter left="0" (its
    // number in the scratch counter), WriteBlock (#50)block, Decrement left, Goto @top.
    take_steps(m, kStatements);
    m.counter_at(kScratchCounter) = 0;
    stream_write_direct(m, out, block, kBlockSize);
    m.counter_at(h.left) = wrap_add(m.counter_at(h.left), -1);
  }
  m.position = loop.at(Loop::kTop);
  return iterations;
}

}  // namespace hewcut
