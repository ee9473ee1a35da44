// Copying the rest of one open file into another: inside the kernel where the host can
// (copy_file_range), else by reading and writing through a buffer. A copy counts as a write for
// fault injection, so that a sweep of write faults covers it.
#pragma once

#include <cstdint>

namespace hewcut::platform {

enum class CopyFailure { kNone, kRead, kWrite };

// Copies from `in`'s position to its end onto `out` at its position; *copied := the bytes
// copied. kNone when the end was reached, else which side failed (the reason noted for
// last_error()). A failure of the kernel's copy is the write's.
CopyFailure copy_to_end(int in, int out, uint64_t* copied);

}  // namespace hewcut::platform
