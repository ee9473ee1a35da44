// The fused loops themselves (see fast/fused_loops.h): each takes the loop as found and its
// holes as bound, and returns the number of iterations it ran.
#pragma once

#include "fast/fused_loops.h"
#include "fast/loop_patterns.h"

namespace hewcut {

long run_line_loop(Machine& m, const FoundLoop& loop, const loop_patterns::Lines& h);
long run_record_loop(Machine& m, const FoundLoop& loop, const loop_patterns::Records& h);
long run_match_loop(Machine& m, const FoundLoop& loop, const loop_patterns::Match& h);
long run_size_loop(Machine& m, const FoundLoop& loop, const loop_patterns::Size& h);

}  // namespace hewcut
