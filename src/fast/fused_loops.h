// Fused loops: the splitting script's hot loops, recognised in the code as statement
// sequences when a run starts, and run as one tight loop each. An iteration is fused only
// when its preconditions hold; it then leaves every counter, field byte, stream position and
// statement position as the statements one by one would have. Anything else (the end of the
// input, a byte the text path changes, a line across the buffer's end, a new piece) is left to
// the statements themselves: the loop stops at a statement boundary and the interpreter goes
// on from there.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fast/fused_loop_pattern.h"
#include "fast/fused_text_loops.h"

namespace hewcut {

struct Machine;
using Position = int32_t;

enum class LoopShape : uint8_t {
  kNone,
  kLines,    // line mode: ReadText a line, tell its line end, write it back, count it
  kRecords,  // record mode: ReadText a record, write it with its end, count it
  kMatch,    // match way: ReadBlock, Find the break string, write up to it, step on
  kSize,     // size way: ReadBlock, write it whole, count it, for the piece's full blocks
  kCount,
};

// A loop found in the code: its pattern's holes as the code binds them (see
// fast/fused_loop_pattern.h) and where each of its statements begins.
struct FoundLoop {
  LoopShape shape = LoopShape::kNone;
  std::array<int32_t, kMostLoopHoles> holes{};
  std::vector<Position> starts;  // of each statement, then the end of the last
  Position at(int statement) const { return starts[static_cast<size_t>(statement)]; }
};

// Where the loops of the current code begin. Found by find_fused_loops when a run starts.
struct FusedLoops {
  uint64_t iterations = 0;  // fused iterations run, for tests
  uint64_t kernel_bytes = 0;  // of their bytes, those copied inside the kernel, for tests
  uint64_t passed = 0;  // of them, those passed over in pieces made ahead, for tests
  std::vector<FoundLoop> found;
  std::vector<uint8_t> found_at;  // at each position, 1 + the index in `found` of the loop there; 0: none
  FieldHistory field_history;  // the line loop's, kept so that its storage is allocated once
  const FoundLoop* loop_at(Position p) const {
    const size_t i = static_cast<size_t>(p) < found_at.size() ? found_at[static_cast<size_t>(p)] : 0;
    return i == 0 ? nullptr : &found[i - 1];
  }
  LoopShape at(Position p) const {
    const FoundLoop* loop = loop_at(p);
    return loop == nullptr ? LoopShape::kNone : loop->shape;
  }
};

// The pattern of each loop shape (from script/loops.hws).
const LoopPattern& loop_pattern(LoopShape shape);

// Matches the patterns at the labelled statements of the loaded code; a match counts only where
// its label holes name the statements they must, its counter and field holes name counters and
// fields that exist, each hole of a kind a different one.
void find_fused_loops(Machine& m);

// Runs the loop that begins at m.position for as many iterations as its preconditions allow.
// False when not one iteration could be run: nothing has changed then.
bool run_fused_loop(Machine& m);

// Fuzz builds count the statements a fused iteration stands for against the run's step limit:
// false when they would pass it (the iteration is then left to the statements).
// Whether that many could be taken, without taking them.
#ifdef HEWCUT_FUZZ
bool take_steps(Machine& m, int statements);
bool steps_left(const Machine& m, int statements);
#else
inline bool take_steps(Machine&, int) { return true; }
inline bool steps_left(const Machine&, int) { return true; }
#endif

}  // namespace hewcut
