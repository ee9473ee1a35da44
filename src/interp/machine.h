// The machine state of the interpreter: one instance for the whole process. Every command
// handler is a plain function over it (see opcodes.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interp/opcodes.h"

namespace hewcut {

// The parts of the machine that the layers above the engine own: the io layer's files,
// reading modes and console (io/io_state.h), and the fast paths' tables (fast/fast_paths.h).
// The engine holds them by pointer and never looks inside; the layer that owns a part sets
// its pointer (see FullMachine in fast/fast_paths.h).
struct IoState;
struct FastState;

constexpr int32_t kCodeBufferSize = 64000;  // code and field pool together
constexpr int kLabelCount = 256;
constexpr int32_t kUndefinedLabelOffset = -20;  // how the stored image marks an undefined label
constexpr int kMaxFields = 1024;
constexpr int kCounterCount = 1025;
constexpr int kScratchCounter = 1024;      // index of counter 1025: receives quoted numbers
constexpr int kReadCountCounter = 49;      // index of counter 50: byte count of ReadBlock
constexpr int kCallStackDepth = 60;
constexpr int kUserArgCount = 10;
constexpr int kEndOfInputLabel = 64;       // where reading continues at the end of the input file
constexpr int kEndOfSecondLabel = 35;      // ... and at the end of the second file

// A position is an index into the code; kNoPosition is the empty position an undefined
// label yields.
using Position = int32_t;
constexpr Position kNoPosition = -1;

struct FieldEntry {
  int32_t start = 0;       // offset of the field's first byte in code_buffer
  uint16_t capacity = 0;   // most characters the text may hold; storage is capacity + 1 bytes
};

// A field that a block read left as a view of a stream's read window: its storage is stale,
// its bytes are the view's (see registers/fields.h). At most one field is a view at a time.
struct BlockView {
  int field = -1;                 // the field's index; -1: none
  const uint8_t* bytes = nullptr; // capacity bytes in the window
  const void* window = nullptr;   // the window they lie in
  uint64_t made = 0;              // views made, for tests
};

// A command's handler (opcodes.h), and the table of every command's handler by opcode byte.
// The table is made where every handler is known: by the io layer (io/io_state.h).
using Handler = void (*)(Machine&);
using HandlerTable = std::array<Handler, 256>;

// Where the layers above step into the engine's loading and its run loop. A hook left null
// does nothing: a machine without fast paths has none of theirs.
struct Hooks {
  // io: the reading modes and piece number a fresh process has (reset_process_state).
  void (*reset_process_state)(Machine&) = nullptr;
  // io: when a run starts, the input not at its end and the input file selected.
  void (*io_run_starts)(Machine&) = nullptr;
  // The fast paths: when a run starts (after io's hook), the code's loops found and nothing
  // decoded yet.
  void (*fast_run_starts)(Machine&) = nullptr;
  // The fused loop that begins at m.position, run for as many iterations as it can: false when
  // not one iteration ran (nothing has changed then). Called only where `loop_heads` marks a
  // loop's first statement (a nonzero byte by code offset); the fast paths set both.
  bool (*fused_loop)(Machine&) = nullptr;
  const std::vector<uint8_t>* loop_heads = nullptr;
  // The statement at statement_start, run in its decoded form: false when it is left to its
  // handler (nothing has changed then).
  bool (*decoded_statement)(Machine&) = nullptr;
};

struct Machine {
  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The loaded p-code image. code_buffer holds the code, then one byte that belongs to
  // neither (always NUL: it stops every scan that runs off the last statement), then the
  // field pool.
  std::vector<uint8_t> code_buffer;
  int32_t code_length = 0;
  std::array<Position, kLabelCount> labels{};
  bool loaded = false;

  // Interpreter: the handlers, the hooks of the layers above. Tests turn `fast_paths` off to
  // compare a run with the one the statements alone make; a build without fast paths has none
  // to turn on (its hooks stay null and io takes the full way every time).
  const HandlerTable* handlers = nullptr;
  Hooks hooks;
  bool fast_paths = true;
  Position position = 0;
  Position statement_start = 0;
  bool stop_requested = false;
  int call_depth = 0;
  std::array<Position, kCallStackDepth> call_stack{};

  // Fields and counters.
  BlockView block_view;
  std::array<FieldEntry, kMaxFields> fields{};
  int field_count = 0;
  uint8_t pad_char = ' ';
  std::array<int32_t, kCounterCount> counters{};

  // Further field settings: TitleCase separator sets and the choice list (live for the process).
  std::array<bool, 256> kept_separators{};
  std::array<bool, 256> dropped_separators{};
  std::array<uint8_t, 256> choice_list{};  // ended by a zero entry

  // The ten user-argument slots of the command line (slot 0 is user argument 1).
  std::array<std::optional<std::string>, kUserArgCount> user_args{};

  // Files, reading modes and the console (the io layer's), and the fast paths' tables.
  IoState* io = nullptr;
  FastState* fast = nullptr;
  // The driver's batch state (driver/batch_state.h: its write guard and exit status), made the
  // first time the driver needs it; it lasts as long as the machine.
  std::unique_ptr<void, void (*)(void*)> batch{nullptr, nullptr};

#ifdef HEWCUT_FUZZ
  // Fuzz builds only: a run that executes more statements than this ends as if stopped
  // (0 = no limit), so that a fuzzer can run endless scripts.
  uint64_t step_limit = 0;
  uint64_t steps = 0;
#endif

  // Byte access to the code. Reads outside the code yield NUL, so no scan can leave it.
  uint8_t peek() const {
    return (position >= 0 && position < code_length) ? code_buffer[static_cast<size_t>(position)] : 0;
  }
  uint8_t peek_at(Position p) const {
    return (p >= 0 && p < code_length) ? code_buffer[static_cast<size_t>(p)] : 0;
  }
  // Steps one byte forward; never beyond the byte after the code.
  void advance() {
    if (position < code_length) ++position;
  }
  uint8_t next() {
    uint8_t b = peek();
    advance();
    return b;
  }
  uint8_t opcode() const { return peek_at(statement_start); }
  bool opcode_is(Op op) const { return opcode() == static_cast<uint8_t>(op); }

  // A counter and a field's entry by index (number - 1), as the reference parsers return it
  // (operands.h); they have checked the range.
  int32_t& counter_at(int index) { return counters[static_cast<size_t>(index)]; }
  FieldEntry& field_at(int index) { return fields[static_cast<size_t>(index)]; }
  const FieldEntry& field_at(int index) const { return fields[static_cast<size_t>(index)]; }
};

// Sets the once-per-process initial state that the loader establishes (call depth, pad
// character, choice list; through io's hook the reading modes and piece number), as before
// the first run.
void reset_process_state(Machine& m);

}  // namespace hewcut
