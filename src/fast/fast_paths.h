// The fast paths' part of the machine, and the machine with every layer's part: the engine's
// state, the io layer's and the fast paths'. Where the fast paths are built they are hooked
// into the run loop; a build without them (HEWCUT_NO_FAST_PATHS) leaves the hooks null, and
// every statement runs through its handler.
#pragma once

#include "fast/decoded.h"
#include "fast/fused_loops.h"
#include "interp/machine.h"
#include "io/fast_paths_switch.h"
#include "io/io_state.h"

namespace hewcut {

// `fused` tells where the code's fused loops begin (see fused_loops.h), `decoded` holds the
// statements decoded so far (decoded.h).
struct FastState {
  FusedLoops fused;
  DecodedStatements decoded;
};

// Makes `fast` the machine's fast-path state and, where the fast paths are built, installs
// their hooks. `fast` lives as long as the machine.
void attach_fast_paths(Machine& m, FastState& fast);

// The machine a program or a test runs scripts on: every layer's part attached, and a write
// guard of its own for runs outside a batch (tests, fuzz targets); the driver's batch puts its
// own guard in its place (driver/batch_state.h).
struct FullMachine : Machine {
  FullMachine() {
    attach_io(*this, io_state);
    attach_fast_paths(*this, fast_state);
    io_state.written = &alone;
  }
  IoState io_state;
  FastState fast_state;
  WriteGuard alone;
};

}  // namespace hewcut
