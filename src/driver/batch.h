// The batch: the input files that the command line selects (a name or pattern, or a list
// file after '@'), each worked through by one run of the script.
#pragma once

#include "driver/command_line.h"

namespace hewcut {

struct Machine;

// Runs the script once for every selected file, in order. Returns when the batch is done,
// also when nothing was selected; a fatal error in a run ends the process instead.
void run_batch(Machine& m, const CommandLine& line);

}  // namespace hewcut
