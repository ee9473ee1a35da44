// What the batch keeps for as long as the machine lasts: the write guard that every run's files
// are checked against (what the batch reads: its inputs and listing file, and what its runs
// wrote), which the io layer reaches through the pointer that batch_state sets, and the exit
// status the batch has earned.
#pragma once

#include <string>

#include "io/write_guard.h"

namespace hewcut {

struct Machine;

struct BatchState {
  WriteGuard written;
  // 1 once an input could not be worked through (a run ended by fail_run, a named input that
  // was skipped). The process never ends with less.
  int status = 0;
  // The input of the run under way (the last one after the batch): the file a failure that
  // names no other is said of.
  std::string input;
};

// The machine's batch state, made on the first call; the io layer's write guard is its from
// then on. Every entry of the driver that runs the script calls it before the first run.
BatchState& batch_state(Machine& m);

}  // namespace hewcut
