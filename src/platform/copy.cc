/*
 * Copies the rest of one open file onto another, first in the kernel and then, if that is refused,
 * through a buffer. An input whose position cannot be told goes straight to the buffer.
 */
#include "platform/copy.h"

#include <cstddef>
#include <memory>

#include "platform/file.h"

namespace hewcut::platform {

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;  // the buffer of the ordinary way

CopyFailure copy_by_buffer(int in, int out, uint64_t* copied) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferSize]);
  for (;;) {
    const int64_t n = read_file(in, buffer.get(), kBufferSize);
    if (n < 0) return CopyFailure::kRead;
    if (n == 0) return CopyFailure::kNone;
    if (!write_file(out, buffer.get(), static_cast<size_t>(n))) return CopyFailure::kWrite;
    *copied += static_cast<uint64_t>(n);
  }
}

}  // namespace

CopyFailure copy_to_end(int in, int out, uint64_t* copied) {
  const int64_t from = tell_file(in);
  const CopyFailure failure = from < 0 ? CopyFailure::kRefused : copy_in_kernel(in, from, out, UINT64_MAX, copied);
  // A read or write failure is final here; a refusal moved nothing, so the buffer copy starts at
  // the same position.
  if (failure != CopyFailure::kRefused) return failure;
  *copied = 0;
  return copy_by_buffer(in, out, copied);
}

}  // namespace hewcut::platform
