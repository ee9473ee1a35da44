#include "io/io_state.h"

#include "interp/machine.h"

namespace hewcut {

void close_all_files(Machine&) {}

}  // namespace hewcut
