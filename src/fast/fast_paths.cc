/*
 * Connects the run loop's hooks to the loop matcher and the statement decoder, whose results are
 * rebuilt whenever a run starts.
 */
#include "fast/fast_paths.h"

namespace hewcut {

namespace {

void start_run_fast(Machine& m) {
  find_fused_loops(m);
  reset_decoded(m);
}

}  // namespace

void attach_fast_paths(Machine& m, FastState& fast) {
  m.fast = &fast;
  if constexpr (kFastPaths) {
    m.hooks.fast_run_starts = start_run_fast;
    m.hooks.fused_loop = run_fused_loop;
    m.hooks.loop_heads = &fast.fused.found_at;
    m.hooks.decoded_statement = run_decoded;
  }
}

}  // namespace hewcut
