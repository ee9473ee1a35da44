#include "interp/machine.h"

namespace hewcut {

Machine::Machine() : code_buffer(static_cast<size_t>(kCodeBufferSize), 0) { labels.fill(kNoPosition); }

void reset_process_state(Machine& m) {
  m.call_depth = 0;
  for (int i = 0; i < 2; ++i) {
    m.io.delimiters[i] = -1;
    m.io.terminators[i] = -1;
    m.io.ignored[i] = -1;
  }
  m.io.piece_number = 2;
  m.pad_char = ' ';
  m.choice_list.fill(0);
}

}  // namespace hewcut
