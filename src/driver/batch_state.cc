#include "driver/batch_state.h"

#include <memory>

#include "interp/machine.h"
#include "io/io_state.h"

namespace hewcut {

BatchState& attach_batch_state(Machine& m) {
  if (m.batch == nullptr) m.batch = std::make_shared<BatchState>();
  BatchState& batch = *static_cast<BatchState*>(m.batch.get());
  m.io->written = &batch.written;
  return batch;
}

}  // namespace hewcut
