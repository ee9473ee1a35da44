// Copying bytes of one open file into another inside the kernel (through a pipe by splice, or
// copy_file_range where the file system copies by reference), where the host can; the whole rest of a file also by reading and writing through a buffer where it
// cannot. A kernel copy counts as a write for fault injection, so that a sweep of write faults
// covers it.
#pragma once

#include <cstdint>

namespace hewcut::platform {

enum class CopyFailure {
  kNone,
  kRefused,  // the kernel does not copy between these files (another file system, a device,
             // an old kernel, one file twice): nothing was copied, the ordinary way still can
  kRead,
  kWrite,
};

// Copies up to `size` bytes of `in` from offset `from` (its own position does not move) onto
// `out` at its position, inside the kernel; *copied := the bytes copied, fewer than `size` only
// at the end of `in`. kNone, kRefused, or kWrite for any failure after that (a full disk, an
// I/O error on either side), its reason noted for last_error().
CopyFailure copy_in_kernel(int in, int64_t from, int out, uint64_t size, uint64_t* copied);

// Moves up to `size` bytes of the pipe `in` (read as it comes) onto `out` at its position, inside
// the kernel (splice); *copied := the bytes moved, fewer than `size` only at the end of the pipe.
// kRefused where the kernel moves nothing between them (`in` no pipe), before a byte moved.
CopyFailure splice_to_file(int in, int out, uint64_t size, uint64_t* copied);

// Copies from `in`'s position to its end onto `out` at its position, inside the kernel or else
// through a buffer; *copied := the bytes copied. kNone when the end was reached, else which
// side failed (the reason noted for last_error()).
CopyFailure copy_to_end(int in, int out, uint64_t* copied);

}  // namespace hewcut::platform
