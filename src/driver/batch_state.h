// What the batch keeps for as long as the machine lasts: the write guard that every
// run's files are checked against (what the batch reads: its inputs and listing file, and what
// its runs wrote). The io layer reaches it through the pointer that attach_batch_state sets.
#pragma once

#include "io/write_guard.h"

namespace hewcut {

struct Machine;

struct BatchState {
  WriteGuard written;
};

// The machine's batch state, made on the first call: the io layer's write guard is then its.
// Every entry of the driver that runs the script calls it before the first run.
BatchState& attach_batch_state(Machine& m);

}  // namespace hewcut
