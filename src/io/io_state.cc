/*
 * Lays out the streams' buffers, ties an IoState to a machine, and closes its files on the way
 * out. attach_io has to come first: it sets m.io, through which the two reset hooks and the
 * closing functions reach the streams and modes.
 */
#include "io/io_state.h"

#include <new>

#include "interp/machine.h"
#include "interp/opcodes.h"
#include "io/console.h"
#include "io/stream.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace hewcut {

namespace {

constexpr std::align_val_t kPageAlignment{4096};
// The gather buffer's size needs no check here, because no buffer follows it.
static_assert(kStreamBufferSize % 4096 == 0 && kReadWindowSize % 4096 == 0, "every buffer starts on a page");

// Every command's handler by opcode byte, from the command list; Skip where a byte has none.
constexpr HandlerTable make_handler_table() {
  HandlerTable table{};
  table.fill(cmd_skip);
#define HEWCUT_FILL(op, name, fn, form, meaning) table[op] = fn;
  HEWCUT_COMMANDS(HEWCUT_FILL)
#undef HEWCUT_FILL
  return table;
}

constexpr HandlerTable kHandlers = make_handler_table();

void reset_process_io(Machine& m) {
  for (int i = 0; i < 2; ++i) {
    m.io->delimiters[i] = -1;
    m.io->terminators[i] = -1;
    m.io->ignored[i] = -1;
  }
  m.io->piece_number = 2;
}

// Delimiters, terminators and piece_number stay as they are between runs; the process reset above
// handles those.
void start_run_io(Machine& m) {
  m.io->end_of_file = false;
  m.io->second_selected = false;
}

}  // namespace

// The alignment must be the one given to operator new[] in the constructor.
void IoState::PageAlignedDelete::operator()(uint8_t* p) const { ::operator delete[](p, kPageAlignment); }

// The memory comes uninitialized and is cut, in order, into three stream buffers, two read windows
// and the gather buffer. The sum here must cover the offsets below.
IoState::IoState()
    : buffers(static_cast<uint8_t*>(
          ::operator new[](3 * kStreamBufferSize + 2 * kReadWindowSize + kGatherBufferSize, kPageAlignment))) {
  fi.buffer = buffers.get();
  fo.buffer = buffers.get() + kStreamBufferSize;
  f2.buffer = buffers.get() + 2 * kStreamBufferSize;
  // The reading commands use fi or f2, never fo: only those two read blocks.
  fi.window = buffers.get() + 3 * kStreamBufferSize;
  f2.window = fi.window + kReadWindowSize;
  // The pieces are written through fo in blocks.
  fo.gather = f2.window + kReadWindowSize;
}

void attach_io(Machine& m, IoState& io) {
  m.io = &io;
  m.handlers = &kHandlers;
  m.hooks.reset_process_state = reset_process_io;
  m.hooks.io_run_starts = start_run_io;
}

std::string close_all_files(Machine& m) {
  std::string messages;
  for (Stream* s : {&m.io->fi, &m.io->fo, &m.io->f2}) {
    std::string message;
    if (!stream_close_reporting(m, *s, &message)) messages += message;
  }
  platform::restore_terminal();
  return messages;
}

// Call this before close_all_files, which would close fo in the ordinary way.
void abandon_unfinished_piece(Machine& m) {
  if (m.io->fo.unfinished_piece()) stream_abandon(m, m.io->fo);
}

}  // namespace hewcut
