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
#include <string_view>
#include <vector>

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

// Where the loops of the current code begin: the shape of the loop whose first statement is
// at each position (kNone elsewhere). Found by find_fused_loops when a run starts.
struct FusedLoops {
  uint64_t iterations = 0;  // fused iterations run, for tests
  uint64_t kernel_bytes = 0;  // of their bytes, those copied inside the kernel, for tests
  std::vector<uint8_t> shape_at;
  LoopShape at(Position p) const {
    return static_cast<size_t>(p) < shape_at.size() ? static_cast<LoopShape>(shape_at[static_cast<size_t>(p)])
                                                    : LoopShape::kNone;
  }
};

// The statements of a loop shape as the encoder writes them (opcode byte, operand text, "]"
// and NUL each), and the labels that must name some of them for the loop to be the script's.
struct LoopTemplate {
  LoopShape shape;
  const std::string_view* statements;
  int statement_count;
  // label byte, index of the statement it must name
  const std::array<uint8_t, 2>* labels;
  int label_count;
};

// Every loop shape the engine fuses, in LoopShape order after kNone.
extern const LoopTemplate kLoopTemplates[static_cast<int>(LoopShape::kCount) - 1];

const LoopTemplate& loop_template(LoopShape shape);

// Offset of the template's statement `index` from the loop's first statement.
Position statement_offset(const LoopTemplate& t, int index);

// Scans the loaded code for the templates; a match counts only where its labels name the
// statements they must.
void find_fused_loops(Machine& m);

// Runs the loop that begins at m.position for as many iterations as its preconditions allow.
// False when not one iteration could be run: nothing has changed then.
bool run_fused_loop(Machine& m);

// The loops themselves (src/io): each returns the number of iterations it ran.
long run_line_loop(Machine& m, Position head);
long run_record_loop(Machine& m, Position head);
long run_match_loop(Machine& m, Position head);
long run_size_loop(Machine& m, Position head);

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
