#include "fast/fast_paths.h"

namespace hewcut {

namespace {

void start_run_fast(Machine& m) {
  find_fused_loops(m);
  reset_decoded(m);
}

bool run_fused_loop_here(Machine& m) {
  return m.fast->fused.at(m.position) != LoopShape::kNone && run_fused_loop(m);
}

}  // namespace

void attach_fast_paths(Machine& m, FastState& fast) {
  m.fast = &fast;
  if constexpr (kFastPaths) {
    m.hooks.fast_run_starts = start_run_fast;
    m.hooks.fused_loop = run_fused_loop_here;
    m.hooks.decoded_statement = run_decoded;
  }
}

}  // namespace hewcut
