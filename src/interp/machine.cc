/*
 * Sets up a machine's state at construction and before a process's first run.
 */
#include "interp/machine.h"

namespace hewcut {

// Zero is a valid position, so unset labels need kNoPosition.
Machine::Machine() : code_buffer(static_cast<size_t>(kCodeBufferSize), 0) { labels.fill(kNoPosition); }

void reset_process_state(Machine& m) {
  m.call_depth = 0;
  if (m.hooks.reset_process_state != nullptr) m.hooks.reset_process_state(m);
  m.pad_char = ' ';
  m.choice_list.fill(0);
}

}  // namespace hewcut
