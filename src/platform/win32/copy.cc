#include "platform/copy.h"

namespace hewcut::platform {

// This host has no copy between two open files inside the system: every copy takes the
// ordinary way, through a buffer.
CopyFailure copy_in_kernel(int, int64_t, int, uint64_t, uint64_t* copied) {
  *copied = 0;
  return CopyFailure::kRefused;
}

CopyFailure splice_to_file(int, int, uint64_t, uint64_t* copied) {
  *copied = 0;
  return CopyFailure::kRefused;
}

}  // namespace hewcut::platform
