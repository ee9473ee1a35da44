#include "driver/batch_state.h"

#include <memory>

#include "interp/machine.h"
#include "io/io_state.h"

namespace hewcut {

namespace {

void delete_batch_state(void* batch) { delete static_cast<BatchState*>(batch); }

}  // namespace

BatchState& batch_state(Machine& m) {
  // Not a shared pointer: the undefined-behaviour sanitizer's type check of its control block
  // fails in a process that has no descriptor left.
  if (m.batch == nullptr) m.batch = {new BatchState, delete_batch_state};
  BatchState& batch = *static_cast<BatchState*>(m.batch.get());
  m.io->written = &batch.written;
  return batch;
}

}  // namespace hewcut
