// The batch: the input files that the command line selects (a name or pattern, or a list
// file after '@'; with options, each name given), each worked through by one run of the script.
#pragma once

#include "driver/command_line.h"

namespace hewcut {

struct Machine;

// Runs the script once for every selected file, in order. Returns when the batch is done,
// also when nothing was selected; a fatal error in a run ends the process instead.
// The batch ends with status 1 unless every input it names was worked through: also when a
// pattern or a list file names no file, or the list file cannot be opened. (Without an input
// the splitting script shows its usage and fails its run.)
void run_batch(Machine& m, const CommandLine& line);

// One run of the script without an input (on the null device), which shows the usage text;
// the batch status is left as it was.
void show_usage(Machine& m);

}  // namespace hewcut
