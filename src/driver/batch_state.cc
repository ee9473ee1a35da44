#include "driver/batch_state.h"

#include "interp/machine.h"
#include "io/io_state.h"

namespace hewcut {

BatchState& attach_batch_state(Machine& m) {
  // One for the process, as the machine is: it outlives every run and the way out.
  static BatchState batch;
  m.io->written = &batch.written;
  return batch;
}

}  // namespace hewcut
