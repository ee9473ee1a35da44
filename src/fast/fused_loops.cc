/*
 * Finds loops in the loaded code by comparing its bytes with known patterns, then runs a found
 * loop through the kernel for its shape. When a run starts, the matcher tries the labelled
 * positions and records each match twice: the loop with its bound registers and statement starts,
 * and a byte at its code offset that leads to it. The run-time entry only looks up the current
 * position there, so the search must come first, and again after the code changes.
 */
#include "fast/fused_loops.h"

#include "fast/fast_paths.h"
#include "fast/fused_kernels.h"
#include "fast/loop_patterns.h"
#include "interp/machine.h"

namespace hewcut {

namespace {

// The number at `p`: a counter's or a field's, from 1 to `most`; 0 where there is none.
// *p is left after its digits.
int32_t read_number(const Machine& m, Position* p, int32_t most) {
  int32_t n = 0;
  int digits = 0;
  while (*p < m.code_length && m.code_buffer[static_cast<size_t>(*p)] >= '0' &&
         m.code_buffer[static_cast<size_t>(*p)] <= '9') {
    // Five digits at most keep n within 99999, so it cannot overflow. Leading zeros count: 00082
    // gives 82, but 000082 gives 0.
    if (++digits > 5) return 0;
    n = n * 10 + (m.code_buffer[static_cast<size_t>(*p)] - '0');
    ++*p;
  }
  return n >= 1 && n <= most ? n : 0;
}

// Whether the pattern stands at `head`: its bytes there, each hole bound the same wherever it
// occurs, its label holes naming their statements, and no two holes of a kind the same
// counter or field. Fills *found.
bool match_at(const Machine& m, const LoopPattern& pattern, Position head, FoundLoop* found) {
  // Values an earlier attempt left in found->holes do no harm: a hole is compared only once this
  // attempt has bound it.
  std::array<bool, kMostLoopHoles> bound{};
  found->starts.clear();
  Position p = head;
  for (int s = 0; s < pattern.statement_count; ++s) {
    found->starts.push_back(p);
    const std::string_view bytes = pattern.statements[s];
    for (size_t i = 0; i < bytes.size(); ++i) {
      uint8_t b = static_cast<uint8_t>(bytes[i]);
      // A marker followed by 3 reads hole 3 from the code; a doubled marker leaves b at 0xFF and
      // falls through to the plain byte comparison.
      if (b == kHoleMarker) {
        b = static_cast<uint8_t>(bytes[++i]);
        if (b != kHoleMarker) {
          const size_t hole = b;
          int32_t value = 0;
          switch (pattern.holes[hole]) {
            case HoleKind::kCounter:
              // The scratch counter and ReadBlock's count are the engine's own.
              value = read_number(m, &p, kCounterCount - 1) - 1;
              if (value < 0 || value == kReadCountCounter) return false;
              break;
            case HoleKind::kField:
              value = read_number(m, &p, kMaxFields) - 1;
              if (value < 0) return false;
              break;
            case HoleKind::kLabel:
              if (p >= m.code_length) return false;
              value = m.code_buffer[static_cast<size_t>(p++)];
              break;
          }
          if (bound[hole] && found->holes[hole] != value) return false;
          bound[hole] = true;
          found->holes[hole] = value;
          continue;
        }
      }
      if (p >= m.code_length || m.code_buffer[static_cast<size_t>(p)] != b) return false;
      ++p;
    }
  }
  found->starts.push_back(p);
  // A label may name a statement further on in the pattern, so this check waits until every start
  // is known.
  for (int i = 0; i < pattern.label_count; ++i) {
    const LabelHole& l = pattern.labels[i];
    if (m.labels[static_cast<size_t>(found->holes[l.hole])] != found->starts[l.statement]) return false;
  }
  for (int i = 0; i < pattern.hole_count; ++i) {
    // Counter 1 and field 1 may both be bound, being different kinds; a size loop with counter 45
    // as both guard and left is refused.
    for (int j = i + 1; j < pattern.hole_count; ++j) {
      if (pattern.holes[i] == pattern.holes[j] && pattern.holes[i] != HoleKind::kLabel &&
          found->holes[static_cast<size_t>(i)] == found->holes[static_cast<size_t>(j)]) {
        return false;
      }
    }
  }
  return true;
}

constexpr LoopShape kShapes[] = {LoopShape::kLines, LoopShape::kRecords, LoopShape::kMatch, LoopShape::kSize};
// The one taken off is kNone, so a shape added to the enum but not listed above stops the build.
static_assert(std::size(kShapes) == static_cast<size_t>(LoopShape::kCount) - 1);

}  // namespace

const LoopPattern& loop_pattern(LoopShape shape) {
  switch (shape) {
    case LoopShape::kLines: return loop_patterns::kLinesPattern;
    case LoopShape::kRecords: return loop_patterns::kRecordsPattern;
    case LoopShape::kMatch: return loop_patterns::kMatchPattern;
    case LoopShape::kSize:
    case LoopShape::kNone:
    case LoopShape::kCount: break;
  }
  return loop_patterns::kSizePattern;
}

void find_fused_loops(Machine& m) {
  FusedLoops& fused = m.fast->fused;
  fused.found.clear();
  // With the fast paths turned off the table is empty, so loop_at finds no loop at any position.
  fused.found_at.assign(m.fast_paths ? static_cast<size_t>(m.code_length) : 0, 0);
  if (!m.fast_paths) return;
  // Every pattern begins with a labelled statement: only labels are looked at.
  FoundLoop found;
  for (const Position head : m.labels) {
    if (head < 0 || head >= m.code_length || fused.found_at[static_cast<size_t>(head)] != 0) continue;
    // A statement starts at the head only where a NUL ends the one before it.
    if (head > 0 && m.code_buffer[static_cast<size_t>(head) - 1] != 0) continue;
    for (const LoopShape shape : kShapes) {
      // A found_at entry is one byte and 0 means none, so 255 loops are the most it can number;
      // further ones run as plain statements.
      if (fused.found.size() == 255 || !match_at(m, loop_pattern(shape), head, &found)) continue;
      found.shape = shape;
      fused.found.push_back(found);
      fused.found_at[static_cast<size_t>(head)] = static_cast<uint8_t>(fused.found.size());
      break;
    }
  }
}

bool run_fused_loop(Machine& m) {
  const FoundLoop* loop = m.fast->fused.loop_at(m.position);
  if (loop == nullptr) return false;
  const int32_t* holes = loop->holes.data();
  long iterations = 0;
  switch (loop->shape) {
    case LoopShape::kLines: iterations = run_line_loop(m, *loop, loop_patterns::Lines::bind(holes)); break;
    case LoopShape::kRecords: iterations = run_record_loop(m, *loop, loop_patterns::Records::bind(holes)); break;
    case LoopShape::kMatch: iterations = run_match_loop(m, *loop, loop_patterns::Match::bind(holes)); break;
    case LoopShape::kSize: iterations = run_size_loop(m, *loop, loop_patterns::Size::bind(holes)); break;
    case LoopShape::kNone:
    case LoopShape::kCount: break;
  }
  m.fast->fused.iterations += static_cast<uint64_t>(iterations);
  return iterations > 0;
}

#ifdef HEWCUT_FUZZ
bool steps_left(const Machine& m, int statements) {
  // A limit of 0 means none. With 95 steps taken and a limit of 100, 5 more statements fit and 6
  // do not.
  return m.step_limit == 0 || m.steps + static_cast<uint64_t>(statements) <= m.step_limit;
}

bool take_steps(Machine& m, int statements) {
  // All or nothing: a refusal leaves the step count unchanged.
  if (!steps_left(m, statements)) return false;
  m.steps += static_cast<uint64_t>(statements);
  return true;
}
#endif

}  // namespace hewcut
